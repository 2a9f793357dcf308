// An open chat is the one being read: it is selected, its unread count
// cleared, and its read state follows the newest message of its window.
import { useEffect } from 'react';
import { chatCache } from '../../cache/chatCache';
import { useChatStore } from '../../chats/chatStore';
import { useUnreadCounterStore } from '../../../foundation/shell/unreadCounterStore';

export function useChatReadOnOpen(chatId: string, lastMessageId: string | null): void {
  useEffect(() => {
    useChatStore.getState().selectChat(chatId);
    useUnreadCounterStore.getState().clearChatUnread(chatId);
    void useChatStore
      .getState()
      .markChatAsRead(chatId)
      .catch(() => undefined);
  }, [chatId]);

  useEffect(() => {
    void chatCache
      .writeReadState(chatId, { lastReadAt: new Date(), lastReadMessageId: lastMessageId })
      .catch(() => undefined);
  }, [chatId, lastMessageId]);
}
