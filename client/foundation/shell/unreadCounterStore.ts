// Counters behind the navigation badges and the tray mark: unread messages per
// chat (their sum is `unreadChats`), unread notifications and orders, and
// whether a wallet transaction is still unseen. The shell owns the store and
// reads it; each subsystem writes its own counters into it.
import { create } from 'zustand';

export interface UnreadCounterState {
  /** Always the sum of `unreadByChat`. */
  unreadChats: number;
  unreadByChat: Record<string, number>;
  unreadNotifications: number;
  unseenWalletTx: boolean;
  unreadOrders: number;
}

export interface UnreadCounterActions {
  incrementChats(): void;
  clearChats(): void;
  incrementChatUnread(chatId: string): void;
  clearChatUnread(chatId: string): void;
  syncChatUnread(chatId: string, count: number): void;
  replaceAllChatUnread(counts: Record<string, number>): void;
  incrementNotifications(): void;
  clearNotifications(): void;
  setUnreadNotifications(count: number): void;
  setUnseenWalletTx(flag: boolean): void;
  incrementOrders(): void;
  clearOrders(): void;
  reset(): void;
}

export type UnreadCounterStore = UnreadCounterState & UnreadCounterActions;

export const initialUnreadCounterState: UnreadCounterState = {
  unreadChats: 0,
  unreadByChat: {},
  unreadNotifications: 0,
  unseenWalletTx: false,
  unreadOrders: 0,
};

function atLeastZero(value: number): number {
  return Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

function withChatCounts(
  unreadByChat: Record<string, number>,
): Pick<UnreadCounterState, 'unreadByChat' | 'unreadChats'> {
  const unreadChats = Object.values(unreadByChat).reduce((sum, count) => sum + count, 0);
  return { unreadByChat, unreadChats };
}

export const useUnreadCounterStore = create<UnreadCounterStore>()((set) => ({
  ...initialUnreadCounterState,

  // Without a chat id the count cannot be attributed; it is kept under an
  // anonymous entry so the sum still grows until the next full sync.
  incrementChats: () =>
    set((state) => withChatCounts({ ...state.unreadByChat, '': (state.unreadByChat[''] ?? 0) + 1 })),
  clearChats: () => set(withChatCounts({})),
  incrementChatUnread: (chatId) =>
    set((state) => withChatCounts({ ...state.unreadByChat, [chatId]: (state.unreadByChat[chatId] ?? 0) + 1 })),
  clearChatUnread: (chatId) => set((state) => withChatCounts({ ...state.unreadByChat, [chatId]: 0 })),
  syncChatUnread: (chatId, count) =>
    set((state) => withChatCounts({ ...state.unreadByChat, [chatId]: atLeastZero(count) })),
  replaceAllChatUnread: (counts) =>
    set(
      withChatCounts(Object.fromEntries(Object.entries(counts).map(([chatId, count]) => [chatId, atLeastZero(count)]))),
    ),
  incrementNotifications: () => set((state) => ({ unreadNotifications: state.unreadNotifications + 1 })),
  clearNotifications: () => set({ unreadNotifications: 0 }),
  setUnreadNotifications: (count) => set({ unreadNotifications: atLeastZero(count) }),
  setUnseenWalletTx: (flag) => set({ unseenWalletTx: flag }),
  incrementOrders: () => set((state) => ({ unreadOrders: state.unreadOrders + 1 })),
  clearOrders: () => set({ unreadOrders: 0 }),
  reset: () => set(initialUnreadCounterState),
}));
