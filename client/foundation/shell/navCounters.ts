// Counters behind the navigation badges and the tray mark. They belong to the
// unread counter store of the messaging and notification modules; until that
// store is part of the client every counter reads zero and opening a section
// clears nothing. Replace this file's two exports with that store's selectors
// and actions when it lands.
export interface NavCounters {
  unreadChats: number;
  unreadNotifications: number;
  unreadOrders: number;
  hasUnseenWallet: boolean;
}

const NO_COUNTERS: NavCounters = { unreadChats: 0, unreadNotifications: 0, unreadOrders: 0, hasUnseenWallet: false };

export function useNavCounters(): NavCounters {
  return NO_COUNTERS;
}

export type SeenSection = 'wallet' | 'orders' | 'notifications';

export function markSectionSeen(section: SeenSection): void {
  void section;
}

/** Whether the tray should show its unread mark. */
export function hasUnread(counters: NavCounters): boolean {
  return counters.unreadChats > 0 || counters.unreadNotifications > 0 || counters.unreadOrders > 0 || counters.hasUnseenWallet;
}
