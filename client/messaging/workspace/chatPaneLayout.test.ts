import { describe, expect, it } from 'vitest';
import type { Chat } from '../types';
import {
  chatDocument,
  chatPaneTree,
  closeAllTabs,
  closeOthers,
  closeTabInPane,
  dropTab,
  focusTwinPane,
  initialChatPaneLayout,
  initializeFromLegacyLayout,
  moveTabToPane,
  normalizeChatPaneLayout,
  openChatInActivePane,
  selectTabInPane,
  setActivePane,
  syncChats,
  togglePin,
  type ChatPaneLayoutState,
} from './chatPaneLayout';

/** A normalised state from the fields given; left active unless said. */
const layout = (fields: Partial<ChatPaneLayoutState>): ChatPaneLayoutState =>
  normalizeChatPaneLayout({ ...initialChatPaneLayout, initialized: true, ...fields });

const panes = (state: ChatPaneLayoutState) => ({
  left: state.leftTabIds,
  right: state.rightTabIds,
  leftActive: state.leftActiveChatId,
  rightActive: state.rightActiveChatId,
  active: state.activePane,
});

describe('normalizeChatPaneLayout', () => {
  it('dedupes tabs, keeps pins among tabs, repairs actives and keeps the right pane active only with tabs', () => {
    const state = normalizeChatPaneLayout({
      leftTabIds: ['a', 'b', 'a', '', 3],
      rightTabIds: [],
      leftPinnedIds: ['b', 'z'],
      rightPinnedIds: ['a'],
      leftActiveChatId: 'gone',
      rightActiveChatId: 'a',
      activePane: 'right',
      initialized: 'yes',
    });
    expect(state).toMatchObject({
      leftTabIds: ['a', 'b'],
      leftPinnedIds: ['b'],
      rightPinnedIds: [],
      leftActiveChatId: 'b',
      rightActiveChatId: null,
      activePane: 'left',
      initialized: false,
    });
    expect(Object.keys(state.documents)).toEqual(['a', 'b']);
  });

  it('makes chat documents with a short title, an encoded route and a dedupe key', () => {
    expect(chatDocument('0123456789abcdef/x')).toEqual({
      id: 'doc:chat:0123456789abcdef/x',
      kind: 'chat',
      title: 'Chat 01234567',
      route: '/chats/thread/0123456789abcdef%2Fx',
      params: { chatId: '0123456789abcdef/x' },
      closable: true,
      restorable: true,
      singleton: false,
      dedupeKey: 'chat:0123456789abcdef/x',
      iconKey: 'chats',
    });
  });

  it('keeps an already titled document of a tab', () => {
    const titled = { ...chatDocument('a'), title: 'Alice' };
    expect(normalizeChatPaneLayout({ leftTabIds: ['a'], documents: { a: titled } }).documents.a.title).toBe('Alice');
  });
});

describe('closeTabInPane', () => {
  it('closing the right pane’s last tab while it is active selects the left pane’s active chat', () => {
    const state = layout({ leftTabIds: ['a', 'b'], leftActiveChatId: 'a', rightTabIds: ['c'], activePane: 'right' });
    const result = closeTabInPane(state, 'right', 'c');
    expect(result.answer).toEqual({ pane: 'left', chatId: 'a' });
    expect(panes(result.state)).toMatchObject({ right: [], active: 'left', leftActive: 'a' });
    expect(result.log).toBe('pane_close_chat:right:c:next=left:a');
    expect(result.event).toEqual({ name: 'close_chat', details: ':pane=right:chat=c:next_pane=left:next_chat=a' });
  });

  it.each<[string, Partial<ChatPaneLayoutState>, ['left' | 'right', string], { pane: string; chatId: string | null }]>([
    [
      'the tab now at the same position follows a shown tab',
      { leftTabIds: ['a', 'b', 'c'], leftActiveChatId: 'b' },
      ['left', 'b'],
      { pane: 'left', chatId: 'c' },
    ],
    [
      'the tab before follows the shown last tab',
      { leftTabIds: ['a', 'b', 'c'], leftActiveChatId: 'c' },
      ['left', 'c'],
      { pane: 'left', chatId: 'b' },
    ],
    [
      'the other pane’s active chat when this pane is left empty',
      { leftTabIds: ['a'], rightTabIds: ['x', 'y'], rightActiveChatId: 'x' },
      ['left', 'a'],
      { pane: 'right', chatId: 'x' },
    ],
    ['the empty left pane when nothing is left', { leftTabIds: ['a'] }, ['left', 'a'], { pane: 'left', chatId: null }],
    [
      'closing a hidden tab keeps the shown one',
      { leftTabIds: ['a', 'b'], leftActiveChatId: 'b' },
      ['left', 'a'],
      { pane: 'left', chatId: 'b' },
    ],
    [
      'closing in the inactive pane keeps the active pane and chat',
      {
        leftTabIds: ['a', 'b'],
        leftActiveChatId: 'a',
        rightTabIds: ['c', 'd'],
        activePane: 'right',
        rightActiveChatId: 'd',
      },
      ['left', 'a'],
      { pane: 'right', chatId: 'd' },
    ],
  ])('%s', (_name, fields, [pane, chatId], expected) => {
    expect(closeTabInPane(layout(fields), pane, chatId).answer).toEqual(expected);
  });

  it('gives the inactive pane its neighbour when its shown tab closes', () => {
    const state = layout({ leftTabIds: ['a', 'b'], leftActiveChatId: 'a', rightTabIds: ['c'], activePane: 'right' });
    expect(closeTabInPane(state, 'left', 'a').state.leftActiveChatId).toBe('b');
  });

  it('does nothing for a chat that is not a tab there', () => {
    const state = layout({ leftTabIds: ['a'] });
    expect(closeTabInPane(state, 'right', 'a')).toEqual({ state, answer: null });
  });
});

describe('closeAllTabs', () => {
  it.each<[string, Partial<ChatPaneLayoutState>, 'left' | 'right', { pane: string; chatId: string | null }]>([
    [
      'the active left pane hands over to the right one with tabs',
      { leftTabIds: ['a'], rightTabIds: ['x', 'y'], rightActiveChatId: 'x' },
      'left',
      { pane: 'right', chatId: 'x' },
    ],
    [
      'the active right pane hands over to the left one with tabs',
      { leftTabIds: ['a', 'b'], leftActiveChatId: 'a', rightTabIds: ['x'], activePane: 'right' },
      'right',
      { pane: 'left', chatId: 'a' },
    ],
    [
      'closing the inactive left pane keeps the right one',
      { leftTabIds: ['a'], rightTabIds: ['x', 'y'], activePane: 'right' },
      'left',
      { pane: 'right', chatId: 'y' },
    ],
    [
      'closing the inactive right pane keeps the left one',
      { leftTabIds: ['a', 'b'], leftActiveChatId: 'a', rightTabIds: ['x'] },
      'right',
      { pane: 'left', chatId: 'a' },
    ],
    [
      'closing the only pane with tabs leaves the empty left pane',
      { leftTabIds: ['a', 'b'] },
      'left',
      { pane: 'left', chatId: null },
    ],
    [
      'closing the active right pane when the left is empty',
      { rightTabIds: ['x'], activePane: 'right' },
      'right',
      { pane: 'left', chatId: null },
    ],
  ])('%s', (_name, fields, pane, expected) => {
    const result = closeAllTabs(layout({ ...fields, leftPinnedIds: fields.leftTabIds ?? [] }), pane);
    expect(result.answer).toEqual(expected);
    expect(result.state[pane === 'left' ? 'leftTabIds' : 'rightTabIds']).toEqual([]);
    expect(result.state[pane === 'left' ? 'leftPinnedIds' : 'rightPinnedIds']).toEqual([]);
    expect(result.state.activePane).toBe(expected.pane);
    expect(result.log).toBe(`pane_close_all:${pane}:next=${expected.pane}:${expected.chatId ?? 'none'}`);
  });

  it('does nothing for an empty pane', () => {
    const state = layout({ leftTabIds: ['a'] });
    expect(closeAllTabs(state, 'right')).toEqual({ state, answer: null });
  });
});

describe('dropTab', () => {
  it.each<[string, string | undefined, string[]]>([
    ['before a given chat', 'b', ['a', 'd', 'b', 'c']],
    ['to the end without a target', undefined, ['a', 'b', 'c', 'd']],
    ['to the end for an unknown target', 'zzz', ['a', 'b', 'c', 'd']],
    ['to the front', 'a', ['d', 'a', 'b', 'c']],
  ])('within a pane moves the tab %s', (_name, before, expected) => {
    const state = layout({ leftTabIds: ['a', 'b', 'c', 'd'], leftActiveChatId: 'a' });
    const result = dropTab(state, 'left', 'left', 'd', before);
    expect(result.state.leftTabIds).toEqual(expected);
    expect(result.state.leftActiveChatId).toBe('a');
  });

  it('within a pane onto the same place changes nothing', () => {
    const state = layout({ leftTabIds: ['a', 'b'] });
    expect(dropTab(state, 'left', 'left', 'b').state).toBe(state);
    expect(dropTab(state, 'left', 'left', 'b', 'b').state).toBe(state);
  });

  it('across panes inserts before the target, carries the pin and activates the target pane', () => {
    const state = layout({
      leftTabIds: ['a', 'b'],
      leftPinnedIds: ['b'],
      leftActiveChatId: 'b',
      rightTabIds: ['x', 'y'],
    });
    const result = dropTab(state, 'left', 'right', 'b', 'y');
    expect(panes(result.state)).toEqual({
      left: ['a'],
      right: ['x', 'b', 'y'],
      leftActive: 'a',
      rightActive: 'b',
      active: 'right',
    });
    expect(result.state.leftPinnedIds).toEqual([]);
    expect(result.state.rightPinnedIds).toEqual(['b']);
    expect(result.log).toBe('pane_drop_chat:left->right:b:before=y');
  });

  it('across panes into a pane already holding the chat keeps its place there', () => {
    const state = layout({ leftTabIds: ['a', 'b'], rightTabIds: ['b', 'x'], rightActiveChatId: 'x' });
    const result = dropTab(state, 'left', 'right', 'b', 'x');
    expect(panes(result.state)).toMatchObject({ left: ['a'], right: ['b', 'x'], rightActive: 'b', active: 'right' });
  });
});

describe('other operations', () => {
  it('opens a chat in the active pane once and shows it', () => {
    let result = openChatInActivePane(layout({ rightTabIds: ['x'], activePane: 'right' }), 'c');
    expect(panes(result.state)).toMatchObject({ right: ['x', 'c'], rightActive: 'c' });
    expect(result.state.documents.c.title).toBe('Chat c');
    expect(result.log).toBe('pane_open_chat:right:c');
    result = openChatInActivePane(selectTabInPane(result.state, 'right', 'x').state, 'c');
    expect(panes(result.state)).toMatchObject({ right: ['x', 'c'], rightActive: 'c' });
  });

  it('makes the right pane active only while it has tabs', () => {
    const empty = layout({ leftTabIds: ['a'] });
    expect(setActivePane(empty, 'right').state).toBe(empty);
    const result = setActivePane(layout({ leftTabIds: ['a'], rightTabIds: ['x'] }), 'right');
    expect(result.state.activePane).toBe('right');
    expect(result.log).toBe('pane_set_active:right');
  });

  it('moves a tab to the other pane, leaving its pin behind', () => {
    const state = layout({ leftTabIds: ['a', 'b'], leftPinnedIds: ['b'], leftActiveChatId: 'b' });
    const result = moveTabToPane(state, 'b', 'right');
    expect(panes(result.state)).toEqual({
      left: ['a'],
      right: ['b'],
      leftActive: 'a',
      rightActive: 'b',
      active: 'right',
    });
    expect(result.state.rightPinnedIds).toEqual([]);
    expect(result.log).toBe('pane_move_chat:left->right:b');
    expect(moveTabToPane(result.state, 'b', 'left').log).toBe('pane_move_chat:right->left:b');
  });

  it.each<[string, Partial<ChatPaneLayoutState>, string, 'left' | 'right']>([
    ['a chat in neither pane', { leftTabIds: ['a'] }, 'zzz', 'right'],
    ['a chat already only in the target', { rightTabIds: ['x'] }, 'x', 'right'],
  ])('does not move %s', (_name, fields, chatId, pane) => {
    const state = layout(fields);
    expect(moveTabToPane(state, chatId, pane).state).toBe(state);
  });

  it('focuses the twin pane only for a chat open in both', () => {
    const state = layout({
      leftTabIds: ['a', 'b'],
      leftActiveChatId: 'a',
      rightTabIds: ['b', 'x'],
      rightActiveChatId: 'x',
    });
    const result = focusTwinPane(state, 'b');
    expect(result.answer).toBe('right');
    expect(panes(result.state)).toMatchObject({ active: 'right', rightActive: 'b', leftActive: 'a' });
    expect(result.log).toBe('pane_focus_twin:right:b');
    expect(focusTwinPane(result.state, 'b').answer).toBe('left');
    expect(focusTwinPane(state, 'a')).toEqual({ state, answer: null });
  });

  it('toggles a pin and keeps only one tab on close-others', () => {
    const state = layout({ leftTabIds: ['a', 'b', 'c'], rightTabIds: ['x'], rightActiveChatId: 'x' });
    const pinned = togglePin(state, 'left', 'b');
    expect(pinned.state.leftPinnedIds).toEqual(['b']);
    expect(togglePin(pinned.state, 'left', 'b').state.leftPinnedIds).toEqual([]);
    const only = closeOthers(pinned.state, 'left', 'b').state;
    expect(only).toMatchObject({ leftTabIds: ['b'], leftPinnedIds: ['b'], leftActiveChatId: 'b', activePane: 'left' });
  });

  it('syncs with the chat list: drops gone chats and titles documents', () => {
    const chat = (id: string, name: string) =>
      ({ id, type: 'group', name, creatorId: 'u', createdAt: '', updatedAt: '', members: [], unreadCount: 0 }) as Chat;
    const state = layout({
      leftTabIds: ['a', 'gone'],
      leftPinnedIds: ['gone'],
      rightTabIds: ['gone'],
      activePane: 'right',
    });
    const result = syncChats(state, [chat('a', 'Alpha'), chat('b', 'Beta')], 'u');
    expect(panes(result.state)).toEqual({ left: ['a'], right: [], leftActive: 'a', rightActive: null, active: 'left' });
    expect(result.state.leftPinnedIds).toEqual([]);
    expect(Object.values(result.state.documents).map((d) => d.title)).toEqual(['Alpha', 'Beta']);
    expect(syncChats(result.state, [chat('a', 'Alpha'), chat('b', 'Beta')], 'u').state).toBe(result.state);
  });

  it.each<[string, (state: ChatPaneLayoutState) => { state: ChatPaneLayoutState; log?: string }]>([
    ['selecting the shown tab', (s) => selectTabInPane(s, 'left', 'a')],
    ['selecting a tab that is not there', (s) => selectTabInPane(s, 'right', 'a')],
    ['pinning a tab that is not there', (s) => togglePin(s, 'left', 'zzz')],
    ['closing others of a missing tab', (s) => closeOthers(s, 'left', 'zzz')],
    ['opening an empty id', (s) => openChatInActivePane(s, '')],
  ])('%s changes nothing and logs nothing', (_name, run) => {
    const state = layout({ leftTabIds: ['a'] });
    const result = run(state);
    expect(result.state).toBe(state);
    expect(result.log).toBeUndefined();
  });
});

describe('initializeFromLegacyLayout', () => {
  it('takes the legacy layout, normalised, once', () => {
    const legacy = { leftTabIds: ['a', 'a'], rightTabIds: ['b'], activePane: 'right', initialized: false };
    const result = initializeFromLegacyLayout(initialChatPaneLayout, legacy);
    expect(panes(result.state)).toEqual({
      left: ['a'],
      right: ['b'],
      leftActive: 'a',
      rightActive: 'b',
      active: 'right',
    });
    expect(result.state.initialized).toBe(true);
    expect(initializeFromLegacyLayout(result.state, { leftTabIds: ['z'] }).state).toBe(result.state);
  });

  it.each([
    ['no legacy layout', undefined],
    ['a legacy value that is not an object', 'junk'],
  ])('keeps the state with %s', (_name, legacy) => {
    const state = normalizeChatPaneLayout({ leftTabIds: ['a'] });
    const result = initializeFromLegacyLayout(state, legacy);
    expect(result.state).toEqual({ ...state, initialized: true });
  });
});

describe('chatPaneTree', () => {
  it('is the left group alone while the right pane is empty', () => {
    expect(chatPaneTree(layout({ leftTabIds: ['a'] }))).toEqual({
      root: { id: 'chat-group:left', type: 'group', documentIds: ['a'], activeDocumentId: 'a', pinnedDocumentIds: [] },
      activeGroupId: 'chat-group:left',
    });
  });

  it('is a row split of both groups while the right pane has tabs, following the active pane', () => {
    const tree = chatPaneTree(layout({ leftTabIds: ['a'], rightTabIds: ['b'], activePane: 'right' }));
    expect(tree.root).toMatchObject({
      id: 'chat-split-root',
      type: 'split',
      direction: 'row',
      sizes: [1, 1],
      children: [{ id: 'chat-group:left' }, { id: 'chat-group:right', documentIds: ['b'] }],
    });
    expect(tree.activeGroupId).toBe('chat-group:right');
  });
});
