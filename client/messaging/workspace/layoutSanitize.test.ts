import { describe, expect, it } from 'vitest';
import { createDefaultLayout, listGroups, newGroupId, newSplitId, sanitizeLayout } from './layoutSanitize';
import type { PaneGroup, PaneSplit } from './workspaceTypes';

const doc = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  kind: 'chat',
  title: `Chat ${id}`,
  route: `/chats/thread/${id}`,
  iconKey: 'chats',
  closable: true,
  restorable: true,
  singleton: false,
  ...extra,
});

const group = (id: string, documentIds: unknown[] = [], extra: Record<string, unknown> = {}) => ({
  id,
  type: 'group',
  documentIds,
  activeDocumentId: documentIds[0] ?? null,
  pinnedDocumentIds: [],
  ...extra,
});

const split = (children: unknown[], extra: Record<string, unknown> = {}) => ({
  id: 'split:s1',
  type: 'split',
  direction: 'row',
  sizes: children.map(() => 1),
  children,
  ...extra,
});

const stored = (root: unknown, extra: Record<string, unknown> = {}) => ({
  root,
  documents: { a: doc('a'), b: doc('b') },
  activeGroupId: 'group:g1',
  version: 1,
  ...extra,
});

function expectDefault(raw: unknown): void {
  const layout = sanitizeLayout(raw);
  expect(layout.root).toMatchObject({ type: 'group', documentIds: [], activeDocumentId: null });
  expect(layout.documents).toEqual({});
  expect(layout.activeGroupId).toBe(layout.root.id);
  expect(layout.version).toBe(1);
}

describe('ids', () => {
  it.each([
    ['group', newGroupId, /^group:[0-9a-z]{8}$/],
    ['split', newSplitId, /^split:[0-9a-z]{8}$/],
  ])('%s ids have 8 base-36 characters and differ', (_name, make, pattern) => {
    const ids = new Set(Array.from({ length: 50 }, make));
    for (const id of ids) expect(id).toMatch(pattern);
    expect(ids.size).toBe(50);
  });
});

describe('sanitizeLayout', () => {
  it.each([
    ['nothing', undefined],
    ['a text', 'layout'],
    ['a root of unknown type', stored({ id: 'x', type: 'tabs' })],
    [
      'a split with a bad direction as root',
      stored(split([group('group:g1', ['a']), group('group:g2')], { direction: 'diagonal' })),
    ],
    ['a split without children', stored(split([]))],
    ['a split whose children are all invalid', stored(split([{ type: 'nope' }, 7]))],
  ])('gives the default layout for %s', (_name, raw) => {
    expectDefault(raw);
  });

  it('takes a valid layout as it is', () => {
    const raw = stored(split([group('group:g1', ['a']), group('group:g2', ['b'])], { sizes: [2, 3] }), {
      activeGroupId: 'group:g2',
      version: 4,
    });
    expect(sanitizeLayout(JSON.parse(JSON.stringify(raw)))).toEqual(raw);
  });

  it('replaces a split of one valid child by that child', () => {
    const layout = sanitizeLayout(stored(split([group('group:g1', ['a']), { type: 'bad' }, 'x'])));
    expect(layout.root).toMatchObject({ id: 'group:g1', type: 'group', documentIds: ['a'] });
  });

  it('drops a nested split with a bad direction and collapses its parent', () => {
    const inner = split([group('group:g2', ['b']), group('group:g3')], { id: 'split:in', direction: 'up' });
    const layout = sanitizeLayout(stored(split([group('group:g1', ['a']), inner])));
    expect(layout.root).toMatchObject({ id: 'group:g1' });
    expect(Object.keys(layout.documents)).toEqual(['a']);
  });

  it('keeps a nested split of the same direction nested', () => {
    const inner = split([group('group:g2', ['b']), group('group:g3')], { id: 'split:in' });
    const root = sanitizeLayout(stored(split([group('group:g1', ['a']), inner]))).root as PaneSplit;
    expect(root.children[1]).toMatchObject({ id: 'split:in', type: 'split', direction: 'row' });
    expect(listGroups(root).map((g) => g.id)).toEqual(['group:g1', 'group:g2', 'group:g3']);
  });

  it.each<[string, unknown, number[]]>([
    ['text, zero and negative sizes load as 1', ['x', 0, -1], [1, 1, 1]],
    ['non-finite sizes load as 1', [Infinity, null, 2.5], [1, 1, 2.5]],
    ['missing sizes are padded with 1', [3], [3, 1, 1]],
    ['extra sizes are cut', [2, 3, 4, 5], [2, 3, 4]],
    ['sizes that are not a list', 'wide', [1, 1, 1]],
  ])('%s', (_name, sizes, expected) => {
    const raw = stored(split([group('group:g1', ['a']), group('group:g2', ['b']), group('group:g3')], { sizes }));
    expect((sanitizeLayout(raw).root as PaneSplit).sizes).toEqual(expected);
  });

  it('takes sizes for the surviving children from the front', () => {
    const raw = stored(split([group('group:g1', ['a']), { type: 'bad' }, group('group:g2')], { sizes: [5, 6, 7] }));
    expect((sanitizeLayout(raw).root as PaneSplit).sizes).toEqual([5, 6]);
  });

  it.each<[string, Record<string, unknown>, Partial<PaneGroup>]>([
    [
      'duplicate and empty tab ids go, pins keep only tabs',
      { documentIds: ['a', 'a', '', 7, 'b'], pinnedDocumentIds: ['b', 'zzz', 'b'], activeDocumentId: 'a' },
      { documentIds: ['a', 'b'], pinnedDocumentIds: ['b'], activeDocumentId: 'a' },
    ],
    [
      'a dangling active tab falls back to the last tab',
      { documentIds: ['a', 'b'], activeDocumentId: 'gone' },
      { activeDocumentId: 'b' },
    ],
    [
      'no active tab with tabs falls back to the last tab',
      { documentIds: ['a', 'b'], activeDocumentId: null },
      { activeDocumentId: 'b' },
    ],
    [
      'no tabs means no active tab',
      { documentIds: 'a', activeDocumentId: 'a' },
      { documentIds: [], activeDocumentId: null },
    ],
  ])('groups: %s', (_name, fields, expected) => {
    const layout = sanitizeLayout(stored({ ...group('group:g1'), ...fields }));
    expect(layout.root).toMatchObject(expected);
  });

  it('gives fresh ids to a group without an id and to a repeated group id', () => {
    const raw = stored(
      split([group('group:g1', ['a']), group('group:g1', ['b']), { ...group('', []), id: undefined }]),
    );
    const ids = listGroups(sanitizeLayout(raw).root).map((g) => g.id);
    expect(ids[0]).toBe('group:g1');
    expect(new Set(ids).size).toBe(3);
    expect(ids[2]).toMatch(/^group:[0-9a-z]{8}$/);
  });

  it.each<[string, Record<string, unknown>, string | null]>([
    ['an existing active group is kept', { activeGroupId: 'group:g2' }, 'group:g2'],
    ['a dangling active group falls back to the first with an active tab', { activeGroupId: 'group:gone' }, 'group:g2'],
    ['no active group at all also falls back', { activeGroupId: null }, 'group:g2'],
  ])('%s', (_name, extra, expected) => {
    const raw = stored(split([group('group:g1'), group('group:g2', ['a'])]), extra);
    expect(sanitizeLayout(raw).activeGroupId).toBe(expected);
  });

  it('falls back to the first group when no group has an active tab', () => {
    const raw = stored(split([group('group:g1'), group('group:g2')]), { activeGroupId: 'group:gone', documents: {} });
    expect(sanitizeLayout(raw).activeGroupId).toBe('group:g1');
  });

  it.each([
    ['a finite number', 3, 3],
    ['a text', '2', 1],
    ['missing', undefined, 1],
  ])('version: %s', (_name, version, expected) => {
    expect(sanitizeLayout(stored(group('group:g1', ['a']), { version })).version).toBe(expected);
  });
});

describe('sanitizeLayout documents', () => {
  const load = (documents: Record<string, unknown>, tabs: string[]) =>
    sanitizeLayout(stored(group('group:g1', tabs), { documents })).documents;

  it('drops documents no group references', () => {
    expect(Object.keys(load({ a: doc('a'), b: doc('b'), c: doc('c') }, ['a', 'c']))).toEqual(['a', 'c']);
  });

  it.each([
    ['an empty route', { route: '' }],
    ['no title', { title: undefined }],
    ['a numeric kind', { kind: 5 }],
    ['no icon', { iconKey: null }],
  ])('drops a document with %s', (_name, broken) => {
    expect(load({ a: doc('a', broken), b: doc('b') }, ['a', 'b'])).not.toHaveProperty('a');
  });

  it('keeps only text, number, boolean and null parameters', () => {
    const params = { s: 'x', n: 2, b: false, z: null, o: { deep: 1 }, l: [1], u: undefined };
    expect(load({ a: doc('a', { params }) }, ['a']).a.params).toEqual({ s: 'x', n: 2, b: false, z: null });
  });

  it('defaults flags and takes the map key for a missing id', () => {
    const raw = {
      title: 'T',
      route: '/wallet',
      kind: 'wallet',
      iconKey: 'wallet',
      closable: 'no',
      singleton: 1,
      dedupeKey: 4,
    };
    expect(load({ 'doc:wallet': raw }, ['doc:wallet'])['doc:wallet']).toEqual({
      id: 'doc:wallet',
      title: 'T',
      route: '/wallet',
      kind: 'wallet',
      iconKey: 'wallet',
      closable: true,
      restorable: true,
      singleton: false,
    });
  });

  it('keeps stored false flags, a true singleton and a text dedupe key', () => {
    const a = load({ a: doc('a', { closable: false, restorable: false, singleton: true, dedupeKey: 'k' }) }, ['a']).a;
    expect(a).toMatchObject({ closable: false, restorable: false, singleton: true, dedupeKey: 'k' });
  });
});

describe('createDefaultLayout', () => {
  it('is one empty active group with a fresh id each time', () => {
    const first = createDefaultLayout();
    expect(first).toEqual({
      root: { id: first.root.id, type: 'group', documentIds: [], activeDocumentId: null, pinnedDocumentIds: [] },
      documents: {},
      activeGroupId: first.root.id,
      version: 1,
    });
    expect(createDefaultLayout().root.id).not.toBe(first.root.id);
  });
});
