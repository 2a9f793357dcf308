import { describe, expect, it } from 'vitest';
import type { Chat } from '../types';
import { chatListSections, rowMenuPlacement, type ChatListFilter, type ChatOrganizeView } from './chatListSections';

const chat = (id: string, type: string): Chat => ({
  id,
  type,
  creatorId: 'u1',
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
  members: [],
  unreadCount: 0,
});

// List order as the store keeps it (newest first).
const chats = [
  chat('d1', 'direct'),
  chat('g1', 'group'),
  chat('a1', 'assistant'),
  chat('d2', 'direct'),
  chat('ch1', 'channel'),
];

const organize: ChatOrganizeView = {
  pinnedChatIds: ['g1', 'gone', 'd2'],
  chatFolders: { d1: ['fWork'], ch1: ['fWork', 'fNews'], d2: ['fNews'] },
};

const ids = (filter: ChatListFilter, view: ChatOrganizeView = organize) =>
  chatListSections(chats, filter, view).map((section) => [section.id, section.chats.map((c) => c.id)]);

describe('chatListSections', () => {
  it.each<[string, ChatListFilter, ChatOrganizeView, unknown]>([
    [
      'all with pins: pinned section in pin order (unknown pins skipped), then every type, pinned chats included',
      { kind: 'all' },
      organize,
      [
        ['pinned', ['g1', 'd2']],
        ['assistant', ['a1']],
        ['direct', ['d1', 'd2']],
        ['group', ['g1']],
        ['channel', ['ch1']],
      ],
    ],
    [
      'all without pins: no pinned section, empty type sections kept',
      { kind: 'all' },
      { pinnedChatIds: [], chatFolders: {} },
      [
        ['assistant', ['a1']],
        ['direct', ['d1', 'd2']],
        ['group', ['g1']],
        ['channel', ['ch1']],
      ],
    ],
    ['pinned: pin order', { kind: 'pinned' }, organize, [['filtered', ['g1', 'd2']]]],
    ['folder: list order', { kind: 'folder', folderId: 'fNews' }, organize, [['filtered', ['d2', 'ch1']]]],
    ['folder nobody is in', { kind: 'folder', folderId: 'fNone' }, organize, [['filtered', []]]],
  ])('%s', (_name, filter, view, expected) => {
    expect(ids(filter, view)).toEqual(expected);
  });

  it('shows an empty section for a type without chats', () => {
    const sections = chatListSections([chat('d1', 'direct')], { kind: 'all' }, { pinnedChatIds: [], chatFolders: {} });
    expect(sections.find((s) => s.id === 'channel')?.chats).toEqual([]);
  });
});

describe('rowMenuPlacement', () => {
  it.each<[number, number, 'below' | 'above']>([
    [100, 800, 'below'],
    [540, 800, 'below'],
    [541, 800, 'above'],
    [790, 800, 'above'],
  ])('row ending at %i in a %i px window opens %s', (bottom, height, expected) => {
    expect(rowMenuPlacement(bottom, height)).toBe(expected);
  });
});
