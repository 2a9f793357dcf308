import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialChatPaneLayout } from './chatPaneLayout';
import {
  CHAT_PANE_STORAGE_KEY,
  enableChatPaneLayoutPersistence,
  LEGACY_CHAT_LAYOUT_KEY,
  loadChatPaneLayout,
  resetChatPaneLayoutStoreForTests,
  useChatPaneLayoutStore,
} from './chatPaneLayoutStore';

const host = vi.hoisted(() => ({ logToHost: vi.fn(async (_message: string, _level?: string) => undefined) }));
vi.mock('../../foundation/host/desktopCommands', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  logToHost: host.logToHost,
}));

let clock = 0;
const lines = () => host.logToHost.mock.calls.map(([line]) => line);
const panes = () => useChatPaneLayoutStore.getState();

beforeEach(() => {
  window.localStorage.clear();
  clock = 1000;
  resetChatPaneLayoutStoreForTests(initialChatPaneLayout, () => clock);
  host.logToHost.mockClear();
});

afterEach(() => {
  enableChatPaneLayoutPersistence(false);
});

describe('chat pane layout store', () => {
  it('logs each change with a numbered timing line measured from the previous pane event', () => {
    panes().openChatInActivePane('c1');
    clock += 12.4;
    panes().openChatInActivePane('c1'); // already shown: no event
    clock += 30;
    panes().moveTabToPane('c1', 'right');
    clock += 5.6;
    expect(panes().closeTabInPane('right', 'c1')).toEqual({ pane: 'left', chatId: null });
    expect(lines()).toEqual([
      'pane_open_chat:left:c1',
      'pane_timing:seq=1:event=open_chat:dt_ms=0:pane=left:chat=c1',
      'pane_move_chat:left->right:c1',
      'pane_timing:seq=2:event=move_chat:dt_ms=42:from=left:to=right:chat=c1',
      'pane_close_chat:right:c1:next=left:none',
      'pane_timing:seq=3:event=close_chat:dt_ms=6:pane=right:chat=c1:next_pane=left:next_chat=none',
    ]);
    expect(host.logToHost.mock.calls.every(([, level]) => level === 'DEBUG')).toBe(true);
  });

  it('saves under its key with version 2 only while persistence is on, and reads it back', () => {
    panes().openChatInActivePane('c1');
    expect(window.localStorage.getItem(CHAT_PANE_STORAGE_KEY)).toBeNull();
    enableChatPaneLayoutPersistence(true);
    panes().openChatInActivePane('c2');
    const saved = JSON.parse(window.localStorage.getItem(CHAT_PANE_STORAGE_KEY)!);
    expect(saved.version).toBe(2);
    expect(saved.state.leftTabIds).toEqual(['c1', 'c2']);
    expect(loadChatPaneLayout()).toMatchObject({ leftTabIds: ['c1', 'c2'], leftActiveChatId: 'c2' });
  });

  it('does not save a no-op', () => {
    enableChatPaneLayoutPersistence(true);
    panes().setActivePane('right');
    expect(window.localStorage.getItem(CHAT_PANE_STORAGE_KEY)).toBeNull();
    expect(host.logToHost).not.toHaveBeenCalled();
  });

  it.each([
    [
      'a readable legacy layout',
      JSON.stringify({ leftTabIds: ['a'], rightTabIds: ['b'], activePane: 'right' }),
      ['a'],
      'right',
    ],
    ['an unreadable legacy layout', '{broken', [], 'left'],
  ])('initialises once from %s', (_name, legacy, left, active) => {
    window.localStorage.setItem(LEGACY_CHAT_LAYOUT_KEY, legacy);
    panes().initializeFromLegacyLayout();
    expect(panes()).toMatchObject({ leftTabIds: left, activePane: active, initialized: true });
    window.localStorage.setItem(LEGACY_CHAT_LAYOUT_KEY, JSON.stringify({ leftTabIds: ['other'] }));
    panes().initializeFromLegacyLayout();
    expect(panes().leftTabIds).toEqual(left);
  });
});
