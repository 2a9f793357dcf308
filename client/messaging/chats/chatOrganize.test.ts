import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FOLDER_COLORS, parseOrganizeState, useChatOrganizeStore } from './chatOrganize';

const KEY = 'zelta_chat_organize_v1_u1';
const stored = () => JSON.parse(localStorage.getItem(KEY) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ now: 1_700_000_000_000 });
  useChatOrganizeStore.getState().init('u1');
});
afterEach(() => vi.useRealTimers());

describe('chat organisation', () => {
  it('creates folders with time ids, trimmed names and colours in turn, and stores them per user', () => {
    const store = useChatOrganizeStore.getState();
    const created = Array.from({ length: 9 }, (_, i) => store.addFolder(`  F${i}  `));
    expect(created[0]).toEqual({ id: 'f1700000000000', name: 'F0', color: FOLDER_COLORS[0] });
    expect(new Set(created.map((folder) => folder?.id)).size).toBe(9);
    expect(created[8]?.color).toBe(FOLDER_COLORS[0]);
    expect(created[3]?.color).toBe('#f59e0b');
    expect(store.addFolder('   ')).toBeNull();
    expect(stored().folders).toHaveLength(9);
  });

  it('deletes a folder from every chat, dropping chats left with no folder', () => {
    const store = useChatOrganizeStore.getState();
    const work = store.addFolder('Work')!;
    vi.advanceTimersByTime(1);
    const home = store.addFolder('Home')!;
    store.toggleChatFolder('c1', work.id);
    store.toggleChatFolder('c2', work.id);
    store.toggleChatFolder('c2', home.id);
    store.deleteFolder(work.id);
    const state = useChatOrganizeStore.getState();
    expect(state.folders.map((folder) => folder.id)).toEqual([home.id]);
    expect(state.chatFolders).toEqual({ c2: [home.id] });
    expect(stored().chatFolders).toEqual({ c2: [home.id] });
  });

  it('toggles folders per chat, dropping the key when the list empties', () => {
    const store = useChatOrganizeStore.getState();
    store.toggleChatFolder('c1', 'f1');
    store.toggleChatFolder('c1', 'f1');
    expect(useChatOrganizeStore.getState().chatFolders).toEqual({});
  });

  it('puts a new pin first and removes an existing one', () => {
    const store = useChatOrganizeStore.getState();
    store.togglePin('a');
    store.togglePin('b');
    expect(useChatOrganizeStore.getState().pinnedChatIds).toEqual(['b', 'a']);
    store.togglePin('a');
    expect(stored().pinnedChatIds).toEqual(['b']);
  });

  it('renames with a trimmed name and ignores an empty one', () => {
    const store = useChatOrganizeStore.getState();
    const folder = store.addFolder('Old')!;
    store.renameFolder(folder.id, ' New ');
    store.renameFolder(folder.id, '  ');
    expect(useChatOrganizeStore.getState().folders[0].name).toBe('New');
  });

  it('keeps each user apart and reloads on init', () => {
    useChatOrganizeStore.getState().togglePin('mine');
    useChatOrganizeStore.getState().init('u2');
    expect(useChatOrganizeStore.getState().pinnedChatIds).toEqual([]);
    useChatOrganizeStore.getState().init('u1');
    expect(useChatOrganizeStore.getState().pinnedChatIds).toEqual(['mine']);
  });
});

describe('parseOrganizeState', () => {
  it.each([
    ['nothing stored', null],
    ['not JSON', '{oops'],
    ['a list', '[1,2]'],
    ['wrong shapes', '{"folders":"x","chatFolders":[],"pinnedChatIds":[1]}'],
  ])('reads %s as empty', (_name, text) => {
    expect(parseOrganizeState(text)).toEqual({ folders: [], chatFolders: {}, pinnedChatIds: [] });
  });
});
