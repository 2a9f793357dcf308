import { describe, expect, it } from 'vitest';
import { documentForRoute } from './documentRegistry';
import { listGroups } from './layoutSanitize';
import {
  activateDocument,
  closeDocument,
  closeGroup,
  moveDocumentToGroup,
  openOrFocusDocument,
  resetWorkspace,
  setActiveGroup,
  splitGroup,
  updateDocumentRoute,
  updateDocumentTitle,
  updateSplitSizes,
  workspaceReducer,
} from './layoutOperations';
import type { PaneGroup, PaneNode, PaneSplit, WorkspaceDocument, WorkspaceLayout } from './workspaceTypes';

const chat = (id: string): WorkspaceDocument => documentForRoute(`/chats/thread/${id}`)!;
const wallet = documentForRoute('/wallet')!;

const group = (
  id: string,
  documentIds: string[] = [],
  active: string | null = documentIds.at(-1) ?? null,
): PaneGroup => ({
  id,
  type: 'group',
  documentIds,
  activeDocumentId: active,
  pinnedDocumentIds: [],
});

const split = (id: string, children: PaneNode[], direction: 'row' | 'column' = 'row', sizes?: number[]): PaneSplit => ({
  id,
  type: 'split',
  direction,
  sizes: sizes ?? children.map(() => 1),
  children,
});

function layoutOf(root: PaneNode, activeGroupId: string | null, documents: WorkspaceDocument[]): WorkspaceLayout {
  return { root, documents: Object.fromEntries(documents.map((d) => [d.id, d])), activeGroupId, version: 1 };
}

/** Two panes: left holds chat a and b (b shown), right holds the wallet; left is active. */
function twoPanes(): WorkspaceLayout {
  const a = chat('a');
  const b = chat('b');
  return layoutOf(split('split:root', [group('group:L', [a.id, b.id]), group('group:R', [wallet.id])]), 'group:L', [
    a,
    b,
    wallet,
  ]);
}

const groupOf = (layout: WorkspaceLayout, id: string) => listGroups(layout.root).find((g) => g.id === id)!;

function expectDefaultLayout(layout: WorkspaceLayout): void {
  expect(layout.root).toMatchObject({ type: 'group', documentIds: [], activeDocumentId: null });
  expect(layout.documents).toEqual({});
  expect(layout.activeGroupId).toBe(layout.root.id);
}

describe('openOrFocusDocument', () => {
  it('re-opening the active document with identical fields changes nothing and logs nothing', () => {
    const layout = twoPanes();
    const result = openOrFocusDocument(layout, { ...chat('b'), params: { chatId: 'b' } });
    expect(result.layout).toBe(layout);
    expect(result.log).toBeUndefined();
  });

  it.each<[string, (layout: WorkspaceLayout) => WorkspaceLayout, WorkspaceDocument]>([
    ['another pane is active', (l) => ({ ...l, activeGroupId: 'group:R' }), chat('b')],
    ['another tab is shown', (l) => l, chat('a')],
    ['a field differs', (l) => l, { ...chat('b'), title: 'Alice' }],
    ['a parameter differs', (l) => l, { ...chat('b'), params: { chatId: 'b', x: 1 } }],
  ])('focuses where it is open when %s', (_name, prepare, document) => {
    const layout = prepare(twoPanes());
    const result = openOrFocusDocument(layout, document, 'group:R');
    expect(result.log).toBe(`workspace_focus_document:group:L:${document.id}`);
    expect(result.layout.activeGroupId).toBe('group:L');
    expect(groupOf(result.layout, 'group:L').activeDocumentId).toBe(document.id);
    expect(groupOf(result.layout, 'group:R').documentIds).toEqual([wallet.id]);
    expect(result.layout.documents[document.id]).toEqual({ ...layout.documents[document.id], ...document });
  });

  it('focusing overlays the stored document without erasing fields the new one lacks', () => {
    const layout = twoPanes();
    const stored = { ...layout.documents[chat('a').id], title: 'Alice' };
    const withoutParams: WorkspaceDocument = { ...chat('a'), title: 'Chat', params: undefined };
    const result = openOrFocusDocument(
      { ...layout, documents: { ...layout.documents, [stored.id]: stored } },
      withoutParams,
    );
    expect(result.layout.documents[stored.id]).toEqual({ ...stored, title: 'Chat' });
  });

  it.each<[string, string | undefined, WorkspaceLayout['activeGroupId'], string]>([
    ['the given pane', 'group:R', 'group:L', 'group:R'],
    ['the active pane without one', undefined, 'group:R', 'group:R'],
    ['the first pane without an active one', undefined, null, 'group:L'],
    ['the first pane for a pane that is gone', 'group:gone', 'group:R', 'group:L'],
  ])('opens a new document in %s', (_name, target, active, expected) => {
    const layout = { ...twoPanes(), activeGroupId: active };
    const orders = documentForRoute('/orders')!;
    const result = openOrFocusDocument(layout, orders, target);
    expect(result.log).toBe(`workspace_open_document:${expected}:doc:orders`);
    expect(result.layout.activeGroupId).toBe(expected);
    const pane = groupOf(result.layout, expected);
    expect(pane.documentIds.at(-1)).toBe('doc:orders');
    expect(pane.activeDocumentId).toBe('doc:orders');
    expect(result.layout.documents['doc:orders']).toEqual(orders);
  });
});

describe('closeDocument', () => {
  it.each<[string, string, string | null]>([
    ['the shown tab gives way to the last remaining tab', 'doc:chat:b', 'doc:chat:a'],
    ['another tab leaves the shown one', 'doc:chat:a', 'doc:chat:b'],
  ])('%s', (_name, closed, shown) => {
    const result = closeDocument(twoPanes(), 'group:L', closed);
    expect(result.log).toBe(`workspace_close_document:group:L:${closed}`);
    expect(groupOf(result.layout, 'group:L').activeDocumentId).toBe(shown);
    expect(result.layout.documents).not.toHaveProperty(closed);
  });

  it('unpins the closed tab and keeps an emptied pane', () => {
    const layout = twoPanes();
    const right = { ...groupOf(layout, 'group:R'), pinnedDocumentIds: [wallet.id] };
    const pinned = { ...layout, root: split('split:root', [groupOf(layout, 'group:L'), right]) };
    const result = closeDocument(pinned, 'group:R', wallet.id);
    expect(groupOf(result.layout, 'group:R')).toEqual(group('group:R'));
    expect(result.layout.activeGroupId).toBe('group:L');
  });

  it('closing the last document of the workspace resets to one empty pane', () => {
    const layout = layoutOf(split('split:root', [group('group:L', [wallet.id]), group('group:R')]), 'group:R', [
      wallet,
    ]);
    const result = closeDocument(layout, 'group:L', wallet.id);
    expectDefaultLayout(result.layout);
    expect(result.log).toBe(`workspace_close_document:group:L:${wallet.id}`);
  });

  it('does nothing for a tab the pane does not hold', () => {
    const layout = twoPanes();
    expect(closeDocument(layout, 'group:R', 'doc:chat:a')).toEqual({ layout });
  });
});

describe('closeGroup', () => {
  it('closing the only pane resets the layout', () => {
    const layout = layoutOf(group('group:L', [wallet.id]), 'group:L', [wallet]);
    const result = closeGroup(layout, 'group:L');
    expectDefaultLayout(result.layout);
    expect(result.layout.root.id).not.toBe('group:L');
  });

  it('closing one of two panes collapses the split and drops its documents', () => {
    const result = closeGroup(twoPanes(), 'group:L');
    expect(result.layout.root).toEqual(group('group:R', [wallet.id]));
    expect(Object.keys(result.layout.documents)).toEqual([wallet.id]);
    expect(result.layout.activeGroupId).toBe('group:R');
  });

  it.each<[string, string, number[]]>([
    ['a removed child resets the sizes of its split', 'group:A', [1, 1]],
    ['a child split collapsing to its last pane leaves the outer sizes', 'group:C', [3, 5, 7]],
  ])('%s', (_name, closed, outerSizes) => {
    const inner = split('split:in', [group('group:C'), group('group:D', [wallet.id])], 'column', [2, 9]);
    const layout = layoutOf(
      split('split:out', [group('group:A'), group('group:B'), inner], 'row', [3, 5, 7]),
      'group:A',
      [wallet],
    );
    const root = closeGroup(layout, closed).layout.root as PaneSplit;
    expect(root.sizes).toEqual(outerSizes);
  });

  it('makes the first pane with tabs active', () => {
    const layout = layoutOf(
      split('split:out', [group('group:A'), group('group:B'), group('group:C', [wallet.id])]),
      'group:A',
      [wallet],
    );
    expect(closeGroup(layout, 'group:B').layout.activeGroupId).toBe('group:C');
  });
});

describe('splitGroup', () => {
  it('puts the pane and a new empty active pane side by side', () => {
    const layout = layoutOf(group('group:L', [wallet.id]), 'group:L', [wallet]);
    const result = splitGroup(layout, 'group:L', 'column', { groupId: 'group:N', splitId: 'split:N' });
    expect(result.layout.root).toEqual(split('split:N', [group('group:L', [wallet.id]), group('group:N')], 'column'));
    expect(result.layout.activeGroupId).toBe('group:N');
    expect(result.log).toBeUndefined();
  });

  it('nests a split inside a split of the same direction', () => {
    const result = splitGroup(twoPanes(), 'group:R', 'row', { groupId: 'group:N', splitId: 'split:N' });
    const root = result.layout.root as PaneSplit;
    expect(root.children).toHaveLength(2);
    expect(root.children[1]).toEqual(split('split:N', [group('group:R', [wallet.id]), group('group:N')]));
  });

  it('makes random ids by default and ignores a missing pane', () => {
    const layout = twoPanes();
    expect(splitGroup(layout, 'group:gone', 'row').layout).toBe(layout);
    const root = splitGroup(layout, 'group:L', 'row').layout.root as PaneSplit;
    expect(root.children[0]).toMatchObject({ type: 'split', id: expect.stringMatching(/^split:[0-9a-z]{8}$/) });
  });
});

describe('moveDocumentToGroup', () => {
  it('moves the tab, shows it in the target and makes the target active', () => {
    const result = moveDocumentToGroup(twoPanes(), 'doc:chat:b', 'group:L', 'group:R');
    expect(groupOf(result.layout, 'group:L')).toEqual(group('group:L', ['doc:chat:a']));
    expect(groupOf(result.layout, 'group:R')).toEqual(group('group:R', [wallet.id, 'doc:chat:b']));
    expect(result.layout.activeGroupId).toBe('group:R');
    expect(result.layout.documents).toHaveProperty(['doc:chat:b']);
  });

  it.each<[string, string, string, string]>([
    ['the same pane', 'doc:chat:a', 'group:L', 'group:L'],
    ['a tab the source does not hold', wallet.id, 'group:L', 'group:R'],
    ['a missing target', 'doc:chat:a', 'group:L', 'group:gone'],
  ])('does nothing for %s', (_name, documentId, from, to) => {
    const layout = twoPanes();
    expect(moveDocumentToGroup(layout, documentId, from, to).layout).toBe(layout);
  });
});

describe('small operations', () => {
  it.each<[string, (layout: WorkspaceLayout) => ReturnType<typeof activateDocument>, string | undefined]>([
    [
      'activate a tab',
      (l) => activateDocument(l, 'group:L', 'doc:chat:a'),
      'workspace_activate_document:group:L:doc:chat:a',
    ],
    [
      'activate the other pane',
      (l) => activateDocument(l, 'group:R', wallet.id),
      `workspace_activate_document:group:R:${wallet.id}`,
    ],
    ['set the active pane', (l) => setActiveGroup(l, 'group:R'), 'workspace_set_active_group:group:R'],
    ['clear the active pane', (l) => setActiveGroup(l, null), 'workspace_set_active_group:none'],
    ['rename', (l) => updateDocumentTitle(l, 'doc:chat:a', 'Alice'), undefined],
    ['re-route', (l) => updateDocumentRoute(l, 'doc:chat:a', '/chats/thread/a?m=1'), undefined],
    ['resize', (l) => updateSplitSizes(l, 'split:root', [2, 1]), undefined],
  ])('%s changes the layout with its line', (_name, run, log) => {
    const layout = twoPanes();
    const result = run(layout);
    expect(result.layout).not.toBe(layout);
    expect(result.log).toBe(log);
  });

  it.each<[string, (layout: WorkspaceLayout) => ReturnType<typeof activateDocument>]>([
    ['activating the shown tab of the active pane', (l) => activateDocument(l, 'group:L', 'doc:chat:b')],
    ['activating a tab the pane does not hold', (l) => activateDocument(l, 'group:R', 'doc:chat:a')],
    ['setting the active pane again', (l) => setActiveGroup(l, 'group:L')],
    ['setting a missing pane active', (l) => setActiveGroup(l, 'group:gone')],
    ['an equal title', (l) => updateDocumentTitle(l, 'doc:chat:a', 'Chat')],
    ['a title for a missing document', (l) => updateDocumentTitle(l, 'doc:gone', 'X')],
    ['an equal route', (l) => updateDocumentRoute(l, 'doc:chat:a', '/chats/thread/a')],
    ['equal sizes', (l) => updateSplitSizes(l, 'split:root', [1, 1])],
    ['sizes of the wrong count', (l) => updateSplitSizes(l, 'split:root', [1, 1, 1])],
    ['a non-positive size', (l) => updateSplitSizes(l, 'split:root', [0, 2])],
    ['a missing split', (l) => updateSplitSizes(l, 'split:gone', [1, 2])],
  ])('%s answers the same layout without a line', (_name, run) => {
    const layout = twoPanes();
    expect(run(layout)).toEqual({ layout });
    expect(run(layout).layout).toBe(layout);
  });

  it('resetWorkspace replaces a used layout and keeps an untouched default one', () => {
    const reset = resetWorkspace(twoPanes()).layout;
    expectDefaultLayout(reset);
    expect(resetWorkspace(reset).layout).toBe(reset);
  });
});

describe('workspaceReducer', () => {
  it('routes each action to its operation', () => {
    let layout = layoutOf(group('group:L'), 'group:L', []);
    const lines: string[] = [];
    const run = (action: Parameters<typeof workspaceReducer>[1]) => {
      const result = workspaceReducer(layout, action);
      layout = result.layout;
      if (result.log) lines.push(result.log);
    };
    run({ type: 'workspace/openOrFocusDocument', document: wallet });
    run({
      type: 'workspace/splitGroup',
      groupId: 'group:L',
      direction: 'row',
      ids: { groupId: 'group:R', splitId: 'split:S' },
    });
    run({ type: 'workspace/openOrFocusDocument', document: chat('a') });
    run({ type: 'workspace/updateSplitSizes', splitId: 'split:S', sizes: [3, 1] });
    run({ type: 'workspace/moveDocumentToGroup', documentId: wallet.id, fromGroupId: 'group:L', toGroupId: 'group:R' });
    run({ type: 'workspace/updateDocumentTitle', documentId: 'doc:chat:a', title: 'Alice' });
    run({ type: 'workspace/updateDocumentRoute', documentId: 'doc:chat:a', route: '/chats/thread/a?m=2' });
    run({ type: 'workspace/activateDocument', groupId: 'group:R', documentId: 'doc:chat:a' });
    run({ type: 'workspace/setActiveGroup', groupId: 'group:L' });
    run({ type: 'workspace/closeDocument', groupId: 'group:R', documentId: wallet.id });
    run({ type: 'workspace/closeGroup', groupId: 'group:L' });
    expect(lines).toEqual([
      'workspace_open_document:group:L:doc:wallet',
      'workspace_open_document:group:R:doc:chat:a',
      'workspace_activate_document:group:R:doc:chat:a',
      'workspace_set_active_group:group:L',
      'workspace_close_document:group:R:doc:wallet',
    ]);
    expect(layout.root).toEqual(group('group:R', ['doc:chat:a']));
    expect(layout.documents['doc:chat:a']).toMatchObject({ title: 'Alice', route: '/chats/thread/a?m=2' });
    run({ type: 'workspace/resetWorkspace' });
    expectDefaultLayout(layout);
  });
});
