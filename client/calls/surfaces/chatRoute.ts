import type { RuntimeKind } from '../../foundation/runtime';

/** Where a chat's call returns to: the chat's thread on the desktop, the chat list elsewhere. */
export function chatRoute(chatId: string, runtime: RuntimeKind): string {
  return runtime === 'desktop' ? `/chats/thread/${encodeURIComponent(chatId)}` : '/chats';
}
