// The chat's mute flag on this device, toggled from the header.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { showInfo } from '../../../foundation/toast';
import { isChatMuted, toggleChatMuted } from '../../chats/muteMap';

export function useChatMute(chatId: string) {
  const { t } = useTranslation();
  const [muted, setMuted] = useState(() => isChatMuted(chatId));
  const toggleMute = useCallback(() => {
    const next = toggleChatMuted(chatId);
    setMuted(next);
    showInfo(next ? t('chat.chatMuted', 'Chat muted') : t('chat.chatUnmuted', 'Chat unmuted'));
  }, [chatId, t]);
  return { muted, toggleMute };
}
