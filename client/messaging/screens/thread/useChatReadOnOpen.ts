// An open chat is the one being read: it is selected, its unread count
// cleared, and its read state follows the newest message of its window.
import { useEffect } from 'react';
import { chatCache } from '../../cache/chatCache';
import { useChatStore } from '../../chats/chatStore';
import { useUnreadCounterStore } from '../../../foundation/shell/unreadCounterStore';

/**
 * `loaded`: the chat's first load finished. The chat counts as read from then
 * on, once its messages are on screen; clearing the counters earlier would
 * redraw the navigation while the messages are still being drawn. `active`:
 * the chat's pane is the active one; of chats open side by side only that one
 * is the selected chat.
 */
export function useChatReadOnOpen(chatId: string, lastMessageId: string | null, loaded: boolean, active = true): void {
  useEffect(() => {
    if (loaded && active) useChatStore.getState().selectChat(chatId);
  }, [chatId, loaded, active]);

  useEffect(() => {
    if (!loaded) return;
    useUnreadCounterStore.getState().clearChatUnread(chatId);
    void useChatStore
      .getState()
      .markChatAsRead(chatId)
      .catch(() => undefined);
  }, [chatId, loaded]);

  useEffect(() => {
    void chatCache
      .writeReadState(chatId, { lastReadAt: new Date(), lastReadMessageId: lastMessageId })
      .catch(() => undefined);
  }, [chatId, lastMessageId]);
}
