import { useEffect } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { useRuntime } from '../runtime';
import { PageLoading } from './PageLoading';

/**
 * "/chats/:chatId/call" while no calls screen is registered: moves on to
 * where the call belongs, the chat thread on the desktop and the chat list
 * elsewhere. The calls subsystem's own screen also opens the call there.
 */
export function CallLauncher() {
  const { chatId } = useParams();
  const { isDesktop } = useRuntime();
  const navigate = useNavigate();

  useEffect(() => {
    const target = chatId && isDesktop ? `/chats/thread/${encodeURIComponent(chatId)}` : '/chats';
    navigate(target, { replace: true });
  }, [chatId, isDesktop, navigate]);

  return <PageLoading />;
}
