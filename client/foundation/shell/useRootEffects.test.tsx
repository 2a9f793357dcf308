import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { withFakeDesktopHost, type FakeDesktopHost } from '../host/fakeDesktopHost';
import { initialAuthState, useAuthStore } from '../session';
import type { NavCounters } from './navCounters';
import { useSignedInRootEffects } from './useRootEffects';

// The counters as the unread counter store would report them.
const NONE: NavCounters = { unreadChats: 0, unreadNotifications: 0, unreadOrders: 0, hasUnseenWallet: false };
const useCounters = create<NavCounters>(() => NONE);
vi.mock('./navCounters', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  useNavCounters: () => useCounters(),
}));

let host: FakeDesktopHost;
withFakeDesktopHost((installed) => {
  host = installed;
});

function RootEffects() {
  useSignedInRootEffects();
  return null;
}

type Step = 'sign in' | 'sign out' | 'chat message' | 'read everything';

const steps: Record<Step, () => void> = {
  'sign in': () => useAuthStore.setState({ isAuthenticated: true, token: 'tok', hasHydrated: true }),
  'sign out': () => useAuthStore.setState({ ...initialAuthState, hasHydrated: true }),
  'chat message': () => useCounters.setState({ unreadChats: 1 }),
  'read everything': () => useCounters.setState(NONE),
};

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  useAuthStore.setState({ ...initialAuthState, hasHydrated: true });
  useCounters.setState(NONE);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** The last mark the host was told to show. */
async function trayMark(): Promise<unknown> {
  await act(async () => undefined);
  return host.commands('set_tray_unread_indicator').at(-1)?.args.hasUnread;
}

describe('the tray mark', () => {
  it.each<[string, Step[], boolean]>([
    ['shows unread chats while signed in', ['sign in', 'chat message'], true],
    ['clears once everything is read', ['sign in', 'chat message', 'read everything'], false],
    ['clears on sign-out with chats still unread', ['sign in', 'chat message', 'sign out'], false],
    ['stays clear for counters that change while signed out', ['sign in', 'sign out', 'chat message'], false],
  ])('%s', async (_name, sequence, shown) => {
    render(<RootEffects />);
    for (const step of sequence) act(steps[step]);
    expect(await trayMark()).toBe(shown);
  });
});
