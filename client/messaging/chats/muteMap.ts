// Chats muted on this device ("chat-muted-map": chat id → boolean). Only the
// chat header's indicator reads it; notifications do not.
export const CHAT_MUTED_MAP_KEY = 'chat-muted-map';

export function readMuteMap(): Record<string, boolean> {
  try {
    const value = JSON.parse(localStorage.getItem(CHAT_MUTED_MAP_KEY) ?? '{}') as unknown;
    if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
    return Object.fromEntries(Object.entries(value).filter(([, muted]) => typeof muted === 'boolean')) as Record<
      string,
      boolean
    >;
  } catch {
    return {};
  }
}

export function isChatMuted(chatId: string): boolean {
  return readMuteMap()[chatId] === true;
}

/** Stores the flag and answers it; the caller shows "Chat muted" / "Chat unmuted". */
export function setChatMuted(chatId: string, muted: boolean): boolean {
  const map = { ...readMuteMap(), [chatId]: muted };
  try {
    localStorage.setItem(CHAT_MUTED_MAP_KEY, JSON.stringify(map));
  } catch {
    // Unavailable storage: the toggle lasts for this screen only.
  }
  return muted;
}

export function toggleChatMuted(chatId: string): boolean {
  return setChatMuted(chatId, !isChatMuted(chatId));
}
