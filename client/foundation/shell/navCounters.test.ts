import { beforeEach, describe, expect, it } from 'vitest';
import { useUnreadCounterStore } from './unreadCounterStore';
import { hasUnread, markSectionSeen, selectNavCounters } from './navCounters';

const counters = () => selectNavCounters(useUnreadCounterStore.getState());

beforeEach(() => {
  const store = useUnreadCounterStore.getState();
  store.reset();
  store.setUnreadNotifications(3);
  store.incrementOrders();
  store.setUnseenWalletTx(true);
  store.syncChatUnread('c1', 2);
});

describe('navigation counters', () => {
  it('reads the unread counter store', () => {
    expect(counters()).toEqual({ unreadChats: 2, unreadNotifications: 3, unreadOrders: 1, hasUnseenWallet: true });
  });

  it.each([
    ['wallet', { hasUnseenWallet: false, unreadOrders: 1, unreadNotifications: 3 }],
    ['orders', { hasUnseenWallet: true, unreadOrders: 0, unreadNotifications: 3 }],
    ['notifications', { hasUnseenWallet: true, unreadOrders: 1, unreadNotifications: 0 }],
  ] as const)('opening %s clears only its counter', (section, expected) => {
    markSectionSeen(section);
    expect(counters()).toMatchObject({ ...expected, unreadChats: 2 });
  });

  it('lights the tray mark while anything is unread', () => {
    expect(hasUnread(counters())).toBe(true);
    (['wallet', 'orders', 'notifications'] as const).forEach(markSectionSeen);
    expect(hasUnread(counters())).toBe(true);
    useUnreadCounterStore.getState().clearChats();
    expect(hasUnread(counters())).toBe(false);
  });
});
