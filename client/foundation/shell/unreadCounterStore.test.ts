import { beforeEach, describe, expect, it } from 'vitest';
import { useUnreadCounterStore } from './unreadCounterStore';

const state = () => useUnreadCounterStore.getState();

beforeEach(() => state().reset());

describe('UnreadCounterStore', () => {
  it('keeps unreadChats the sum of the per-chat counts through every change', () => {
    state().incrementChatUnread('a');
    state().incrementChatUnread('a');
    state().syncChatUnread('b', 5);
    expect(state().unreadChats).toBe(7);
    state().clearChatUnread('a');
    expect(state().unreadChats).toBe(5);
    state().replaceAllChatUnread({ c: 2, d: -4, e: 3 });
    expect(state().unreadByChat).toEqual({ c: 2, d: 0, e: 3 });
    expect(state().unreadChats).toBe(5);
    state().incrementChats();
    expect(state().unreadChats).toBe(6);
    state().clearChats();
    expect(state().unreadChats).toBe(0);
  });

  it.each([
    ['sync below zero', () => state().syncChatUnread('a', -3), { unreadChats: 0 }],
    ['notifications below zero', () => state().setUnreadNotifications(-1), { unreadNotifications: 0 }],
    [
      'notifications and orders',
      () => {
        state().incrementNotifications();
        state().incrementOrders();
        state().incrementOrders();
      },
      { unreadNotifications: 1, unreadOrders: 2 },
    ],
    ['wallet flag', () => state().setUnseenWalletTx(true), { unseenWalletTx: true }],
  ])('%s', (_name, act, expected) => {
    act();
    expect(state()).toMatchObject(expected);
  });
});
