import { useEffect } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { useRuntime } from '../../foundation/runtime';
import { PageLoading } from '../../foundation/shell/PageLoading';
import { messaging } from '../messagingLink';
import { useCallStore } from '../store/callStore';
import { chatRoute } from './chatRoute';

/**
 * "/chats/:chatId/call": selects the chat, opens its call full screen and
 * moves on to where the call belongs (the address is replaced).
 */
export function CallRouteScreen() {
  const { chatId } = useParams();
  const { platform } = useRuntime();
  const navigate = useNavigate();

  useEffect(() => {
    if (!chatId) {
      navigate('/chats', { replace: true });
      return;
    }
    messaging().useChatStore.getState().selectChat(chatId);
    useCallStore.getState().openCallSurface(chatId, 'fullscreen');
    navigate(chatRoute(chatId, platform), { replace: true });
  }, [chatId, platform, navigate]);

  return <PageLoading />;
}
