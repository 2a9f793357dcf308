// Counters behind the navigation badges and the tray mark, read from the
// unread counter store of the messaging module.
import { useShallow } from 'zustand/react/shallow';
import { useUnreadCounterStore, type UnreadCounterState } from './unreadCounterStore';

export interface NavCounters {
  unreadChats: number;
  unreadNotifications: number;
  unreadOrders: number;
  hasUnseenWallet: boolean;
}

export function selectNavCounters(state: UnreadCounterState): NavCounters {
  return {
    unreadChats: state.unreadChats,
    unreadNotifications: state.unreadNotifications,
    unreadOrders: state.unreadOrders,
    hasUnseenWallet: state.unseenWalletTx,
  };
}

export function useNavCounters(): NavCounters {
  return useUnreadCounterStore(useShallow(selectNavCounters));
}

export type SeenSection = 'wallet' | 'orders' | 'notifications';

/** Opening a section clears its counter. */
export function markSectionSeen(section: SeenSection): void {
  const counters = useUnreadCounterStore.getState();
  switch (section) {
    case 'wallet':
      counters.setUnseenWalletTx(false);
      return;
    case 'orders':
      counters.clearOrders();
      return;
    case 'notifications':
      counters.clearNotifications();
      return;
  }
}

/** Whether the tray should show its unread mark. */
export function hasUnread(counters: NavCounters): boolean {
  return (
    counters.unreadChats > 0 ||
    counters.unreadNotifications > 0 ||
    counters.unreadOrders > 0 ||
    counters.hasUnseenWallet
  );
}
