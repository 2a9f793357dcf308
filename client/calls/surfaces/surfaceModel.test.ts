import { describe, expect, it } from 'vitest';
import type { CallSession, CallState, CallStoreState } from '../store/callStore';
import { chatRoute } from './chatRoute';
import { clockTime } from './MissedCallBubble';
import { bannerTitleKey, surfaceView, type SurfaceView } from './surfaceModel';

const call: CallSession = { id: 'call-1', chatId: 'c1' };
type Surface = Pick<CallStoreState, 'surfaceMode' | 'surfaceChatId' | 'currentCall'>;

describe('what the call surface shows', () => {
  it.each<[name: string, surface: Surface, view: SurfaceView]>([
    ['hidden', { surfaceMode: 'hidden', surfaceChatId: 'c1', currentCall: call }, { kind: 'none' }],
    [
      "full screen for the surface's chat",
      { surfaceMode: 'fullscreen', surfaceChatId: 'c2', currentCall: call },
      { kind: 'fullscreen', chatId: 'c2' },
    ],
    [
      "full screen for the call's chat when the surface names none",
      { surfaceMode: 'fullscreen', surfaceChatId: null, currentCall: call },
      { kind: 'fullscreen', chatId: 'c1' },
    ],
    [
      'full screen without a call yet (the view starts one)',
      { surfaceMode: 'fullscreen', surfaceChatId: 'c2', currentCall: null },
      { kind: 'fullscreen', chatId: 'c2' },
    ],
    [
      'nothing without any chat',
      { surfaceMode: 'fullscreen', surfaceChatId: null, currentCall: null },
      { kind: 'none' },
    ],
    [
      'floating with a call',
      { surfaceMode: 'floating', surfaceChatId: 'c1', currentCall: call },
      { kind: 'floating', chatId: 'c1', call },
    ],
    [
      'floating only while there is a call',
      { surfaceMode: 'floating', surfaceChatId: 'c1', currentCall: null },
      { kind: 'none' },
    ],
  ])('%s', (_name, surface, view) => {
    expect(surfaceView(surface)).toEqual(view);
  });
});

describe('the in-chat banner', () => {
  it.each<[name: string, chatId: string, state: CallState, key: string | null]>([
    ['connected', 'c1', 'connected', 'calls.connectedInChat'],
    ['reconnecting', 'c1', 'reconnecting', 'calls.reconnecting'],
    ['connecting', 'c1', 'connecting', 'calls.connecting'],
    ['ringing', 'c1', 'ringing', 'calls.activeInChat'],
    ['ended: no banner', 'c1', 'ended', null],
    ['failed: no banner', 'c1', 'failed', null],
    ['idle: no banner', 'c1', 'idle', null],
    ["another chat's call: no banner", 'c2', 'connected', null],
  ])('%s', (_name, chatId, state, key) => {
    expect(bannerTitleKey(chatId, call, state)).toBe(key);
  });

  it('shows nothing without a call', () => {
    expect(bannerTitleKey('c1', null, 'connected')).toBeNull();
  });
});

describe('addresses and times', () => {
  it.each<[string, Parameters<typeof chatRoute>, string]>([
    ['the thread on the desktop, id encoded', ['a b/c', 'desktop'], '/chats/thread/a%20b%2Fc'],
    ['the list on the web', ['c1', 'web'], '/chats'],
    ['the list on Android', ['c1', 'mobile-android'], '/chats'],
    ['the list on iOS', ['c1', 'mobile-ios'], '/chats'],
  ])('chat route: %s', (_name, args, route) => {
    expect(chatRoute(...args)).toBe(route);
  });

  it.each<[string, string | Date, string]>([
    ['two-digit local hour and minute', new Date(2026, 0, 5, 7, 4), '07:04'],
    ['an evening time', new Date(2026, 0, 5, 23, 59).toISOString(), '23:59'],
    ['an unreadable time shows none', 'not a time', ''],
  ])('missed-call time: %s', (_name, at, shown) => {
    expect(clockTime(at)).toBe(shown);
  });
});
