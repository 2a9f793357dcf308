// The workspace container's operations as pure functions over a
// layout. Each answers the next layout and, for the operations that have one,
// its host log line. When nothing changes the answer holds the very same
// layout object and no line, so callers can skip both save and log.
import {
  createDefaultLayout,
  emptyGroup,
  fallbackActiveGroupId,
  findGroup,
  findSplit,
  groupHoldingDocument,
  listGroups,
  newGroupId,
  newSplitId,
  referencedDocuments,
  WORKSPACE_LAYOUT_VERSION,
} from './layoutSanitize';
import type {
  DocumentParamValue,
  PaneGroup,
  PaneNode,
  SplitDirection,
  WorkspaceDocument,
  WorkspaceLayout,
} from './workspaceTypes';

export interface WorkspaceResult {
  layout: WorkspaceLayout;
  /** The line for the host log (level DEBUG), only when the operation has one and something changed. */
  log?: string;
}

const unchanged = (layout: WorkspaceLayout): WorkspaceResult => ({ layout });

// ---- Helpers ----

function paramsEqual(
  a: Record<string, DocumentParamValue> | undefined,
  b: Record<string, DocumentParamValue> | undefined,
): boolean {
  const left = a ?? {};
  const right = b ?? {};
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.prototype.hasOwnProperty.call(right, key) && left[key] === right[key]);
}

/** Equal in every field; parameters entry by entry (absent and empty are equal). */
export function documentsEqual(a: WorkspaceDocument, b: WorkspaceDocument): boolean {
  return (
    a.id === b.id &&
    a.kind === b.kind &&
    a.title === b.title &&
    a.route === b.route &&
    a.closable === b.closable &&
    a.restorable === b.restorable &&
    a.singleton === b.singleton &&
    a.dedupeKey === b.dedupeKey &&
    a.iconKey === b.iconKey &&
    paramsEqual(a.params, b.params)
  );
}

/** `base` overlaid with the fields `overlay` defines (an undefined field does not erase one). */
function overlayDocument(base: WorkspaceDocument, overlay: WorkspaceDocument): WorkspaceDocument {
  const merged: WorkspaceDocument = { ...base };
  for (const [key, value] of Object.entries(overlay)) {
    if (value !== undefined) (merged as unknown as Record<string, unknown>)[key] = value;
  }
  return merged;
}

/** The tree with each group replaced by `update(group)`; untouched subtrees keep their identity. */
function mapGroups(node: PaneNode, update: (group: PaneGroup) => PaneNode): PaneNode {
  if (node.type === 'group') return update(node);
  let changed = false;
  const children = node.children.map((child) => {
    const next = mapGroups(child, update);
    if (next !== child) changed = true;
    return next;
  });
  return changed ? { ...node, children } : node;
}

function updateGroup(root: PaneNode, groupId: string, update: (group: PaneGroup) => PaneNode): PaneNode {
  return mapGroups(root, (group) => (group.id === groupId ? update(group) : group));
}

/** The group without `documentId` in its tabs and pins; its active tab becomes the last one left when it was this. */
function withoutDocument(group: PaneGroup, documentId: string): PaneGroup {
  const documentIds = group.documentIds.filter((id) => id !== documentId);
  return {
    ...group,
    documentIds,
    pinnedDocumentIds: group.pinnedDocumentIds.filter((id) => id !== documentId),
    activeDocumentId:
      group.activeDocumentId === documentId ? (documentIds[documentIds.length - 1] ?? null) : group.activeDocumentId,
  };
}

const hasAnyTab = (root: PaneNode): boolean => listGroups(root).some((group) => group.documentIds.length > 0);

function isDefaultShaped(layout: WorkspaceLayout): boolean {
  const root = layout.root;
  return (
    root.type === 'group' &&
    root.documentIds.length === 0 &&
    root.pinnedDocumentIds.length === 0 &&
    root.activeDocumentId === null &&
    Object.keys(layout.documents).length === 0 &&
    layout.activeGroupId === root.id &&
    layout.version === WORKSPACE_LAYOUT_VERSION
  );
}

// ---- Operations ----

/**
 * Focuses the document where it is already open, else opens it in `groupId`
 * (else the active group, else the first group; a missing group means the
 * first). Re-opening the active document of the active group with equal
 * fields changes nothing.
 */
export function openOrFocusDocument(
  layout: WorkspaceLayout,
  document: WorkspaceDocument,
  groupId?: string | null,
): WorkspaceResult {
  const holder = groupHoldingDocument(layout, document.id);
  if (holder) {
    const stored = layout.documents[document.id];
    if (
      holder.id === layout.activeGroupId &&
      holder.activeDocumentId === document.id &&
      stored !== undefined &&
      documentsEqual(stored, document)
    ) {
      return unchanged(layout);
    }
    return {
      layout: {
        ...layout,
        root: updateGroup(layout.root, holder.id, (group) => ({ ...group, activeDocumentId: document.id })),
        documents: { ...layout.documents, [document.id]: stored ? overlayDocument(stored, document) : { ...document } },
        activeGroupId: holder.id,
      },
      log: `workspace_focus_document:${holder.id}:${document.id}`,
    };
  }

  const groups = listGroups(layout.root);
  if (groups.length === 0) return unchanged(layout);
  const wanted = groupId ?? layout.activeGroupId ?? groups[0].id;
  const target = groups.find((group) => group.id === wanted) ?? groups[0];
  return {
    layout: {
      ...layout,
      root: updateGroup(layout.root, target.id, (group) => ({
        ...group,
        documentIds: group.documentIds.includes(document.id) ? group.documentIds : [...group.documentIds, document.id],
        activeDocumentId: document.id,
      })),
      documents: { ...layout.documents, [document.id]: { ...document } },
      activeGroupId: target.id,
    },
    log: `workspace_open_document:${target.id}:${document.id}`,
  };
}

/** Shows one of the group's tabs and makes the group active; nothing for a group or tab that is not there. */
export function activateDocument(layout: WorkspaceLayout, groupId: string, documentId: string): WorkspaceResult {
  const group = findGroup(layout, groupId);
  if (!group || !group.documentIds.includes(documentId)) return unchanged(layout);
  if (group.activeDocumentId === documentId && layout.activeGroupId === groupId) return unchanged(layout);
  return {
    layout: {
      ...layout,
      root: updateGroup(layout.root, groupId, (current) => ({ ...current, activeDocumentId: documentId })),
      activeGroupId: groupId,
    },
    log: `workspace_activate_document:${groupId}:${documentId}`,
  };
}

function updateDocumentField(
  layout: WorkspaceLayout,
  documentId: string,
  field: 'title' | 'route',
  value: string,
): WorkspaceResult {
  const stored = layout.documents[documentId];
  if (!stored || stored[field] === value) return unchanged(layout);
  return { layout: { ...layout, documents: { ...layout.documents, [documentId]: { ...stored, [field]: value } } } };
}

export function updateDocumentTitle(layout: WorkspaceLayout, documentId: string, title: string): WorkspaceResult {
  return updateDocumentField(layout, documentId, 'title', title);
}

export function updateDocumentRoute(layout: WorkspaceLayout, documentId: string, route: string): WorkspaceResult {
  return updateDocumentField(layout, documentId, 'route', route);
}

/** Null makes no group active; a group that does not exist changes nothing. */
export function setActiveGroup(layout: WorkspaceLayout, groupId: string | null): WorkspaceResult {
  if (layout.activeGroupId === groupId) return unchanged(layout);
  if (groupId !== null && !findGroup(layout, groupId)) return unchanged(layout);
  return {
    layout: { ...layout, activeGroupId: groupId },
    log: `workspace_set_active_group:${groupId ?? 'none'}`,
  };
}

export interface NewSplitIds {
  groupId: string;
  splitId: string;
}

/**
 * Replaces the group's node by a split [group, new empty group] with sizes
 * [1, 1]; the new group becomes active. Splits of the same direction nest.
 * `ids` fixes the new ids (tests); by default they are random.
 */
export function splitGroup(
  layout: WorkspaceLayout,
  groupId: string,
  direction: SplitDirection,
  ids: NewSplitIds = { groupId: newGroupId(), splitId: newSplitId() },
): WorkspaceResult {
  if (!findGroup(layout, groupId)) return unchanged(layout);
  const added = emptyGroup(ids.groupId);
  const root = updateGroup(layout.root, groupId, (group) => ({
    id: ids.splitId,
    type: 'split',
    direction,
    sizes: [1, 1],
    children: [group, added],
  }));
  return { layout: { ...layout, root, activeGroupId: added.id } };
}

export function closeDocument(layout: WorkspaceLayout, groupId: string, documentId: string): WorkspaceResult {
  const group = findGroup(layout, groupId);
  if (!group || !group.documentIds.includes(documentId)) return unchanged(layout);
  const log = `workspace_close_document:${groupId}:${documentId}`;
  const root = updateGroup(layout.root, groupId, (current) => withoutDocument(current, documentId));
  if (!hasAnyTab(root)) return { layout: createDefaultLayout(), log };
  return {
    layout: {
      ...layout,
      root,
      documents: referencedDocuments(root, layout.documents),
      activeGroupId: fallbackActiveGroupId(root, layout.activeGroupId),
    },
    log,
  };
}

/**
 * The tree without the group; null when nothing is left. A split left with one
 * child gives way to it; one whose child count changed has all sizes reset to 1.
 */
function removeGroupNode(node: PaneNode, groupId: string): PaneNode | null {
  if (node.type === 'group') return node.id === groupId ? null : node;
  const children = node.children
    .map((child) => removeGroupNode(child, groupId))
    .filter((child): child is PaneNode => child !== null);
  if (children.length === 0) return null;
  if (children.length === 1) return children[0];
  const sameCount = children.length === node.children.length;
  if (sameCount && children.every((child, index) => child === node.children[index])) return node;
  return { ...node, children, sizes: sameCount ? node.sizes : children.map(() => 1) };
}

/** Removes a pane. With one group or fewer the layout resets; a group that is not there changes nothing. */
export function closeGroup(layout: WorkspaceLayout, groupId: string): WorkspaceResult {
  const groups = listGroups(layout.root);
  if (!groups.some((group) => group.id === groupId)) return unchanged(layout);
  if (groups.length <= 1) return { layout: createDefaultLayout() };
  const root = removeGroupNode(layout.root, groupId);
  if (!root) return { layout: createDefaultLayout() };
  const remaining = listGroups(root);
  const active = remaining.find((group) => group.documentIds.length > 0) ?? remaining[0];
  return {
    layout: { ...layout, root, documents: referencedDocuments(root, layout.documents), activeGroupId: active.id },
  };
}

/** The default layout; a layout that already is one (single empty pane, no documents) stays as it is. */
export function resetWorkspace(layout: WorkspaceLayout): WorkspaceResult {
  return isDefaultShaped(layout) ? unchanged(layout) : { layout: createDefaultLayout() };
}

/** Moves a tab between panes; it becomes the target's active tab and the target the active pane. Pins stay behind. */
export function moveDocumentToGroup(
  layout: WorkspaceLayout,
  documentId: string,
  fromGroupId: string,
  toGroupId: string,
): WorkspaceResult {
  if (fromGroupId === toGroupId) return unchanged(layout);
  const from = findGroup(layout, fromGroupId);
  if (!from || !from.documentIds.includes(documentId) || !findGroup(layout, toGroupId)) return unchanged(layout);
  const root = mapGroups(layout.root, (group) => {
    if (group.id === fromGroupId) return withoutDocument(group, documentId);
    if (group.id === toGroupId) {
      return {
        ...group,
        documentIds: group.documentIds.includes(documentId) ? group.documentIds : [...group.documentIds, documentId],
        activeDocumentId: documentId,
      };
    }
    return group;
  });
  if (!hasAnyTab(root)) return { layout: createDefaultLayout() };
  return { layout: { ...layout, root, activeGroupId: toGroupId } };
}

/** New weights of a split: one finite positive number per child, else nothing changes. */
export function updateSplitSizes(layout: WorkspaceLayout, splitId: string, sizes: readonly number[]): WorkspaceResult {
  const split = findSplit(layout.root, splitId);
  if (!split || sizes.length !== split.children.length) return unchanged(layout);
  if (!sizes.every((size) => Number.isFinite(size) && size > 0)) return unchanged(layout);
  if (sizes.every((size, index) => size === split.sizes[index])) return unchanged(layout);
  const replace = (node: PaneNode): PaneNode => {
    if (node.type === 'group') return node;
    if (node.id === splitId) return { ...node, sizes: [...sizes] };
    let changed = false;
    const children = node.children.map((child) => {
      const next = replace(child);
      if (next !== child) changed = true;
      return next;
    });
    return changed ? { ...node, children } : node;
  };
  return { layout: { ...layout, root: replace(layout.root) } };
}

// ---- Reducer ----

export type WorkspaceAction =
  | { type: 'workspace/openOrFocusDocument'; document: WorkspaceDocument; groupId?: string | null }
  | { type: 'workspace/activateDocument'; groupId: string; documentId: string }
  | { type: 'workspace/updateDocumentTitle'; documentId: string; title: string }
  | { type: 'workspace/updateDocumentRoute'; documentId: string; route: string }
  | { type: 'workspace/setActiveGroup'; groupId: string | null }
  | { type: 'workspace/splitGroup'; groupId: string; direction: SplitDirection; ids?: NewSplitIds }
  | { type: 'workspace/closeDocument'; groupId: string; documentId: string }
  | { type: 'workspace/closeGroup'; groupId: string }
  | { type: 'workspace/resetWorkspace' }
  | { type: 'workspace/moveDocumentToGroup'; documentId: string; fromGroupId: string; toGroupId: string }
  | { type: 'workspace/updateSplitSizes'; splitId: string; sizes: number[] };

export type WorkspaceActionType = WorkspaceAction['type'];

/** One action applied to the layout; same layout object and no line when nothing changes. */
export function workspaceReducer(layout: WorkspaceLayout, action: WorkspaceAction): WorkspaceResult {
  switch (action.type) {
    case 'workspace/openOrFocusDocument':
      return openOrFocusDocument(layout, action.document, action.groupId);
    case 'workspace/activateDocument':
      return activateDocument(layout, action.groupId, action.documentId);
    case 'workspace/updateDocumentTitle':
      return updateDocumentTitle(layout, action.documentId, action.title);
    case 'workspace/updateDocumentRoute':
      return updateDocumentRoute(layout, action.documentId, action.route);
    case 'workspace/setActiveGroup':
      return setActiveGroup(layout, action.groupId);
    case 'workspace/splitGroup':
      return splitGroup(layout, action.groupId, action.direction, action.ids);
    case 'workspace/closeDocument':
      return closeDocument(layout, action.groupId, action.documentId);
    case 'workspace/closeGroup':
      return closeGroup(layout, action.groupId);
    case 'workspace/resetWorkspace':
      return resetWorkspace(layout);
    case 'workspace/moveDocumentToGroup':
      return moveDocumentToGroup(layout, action.documentId, action.fromGroupId, action.toGroupId);
    case 'workspace/updateSplitSizes':
      return updateSplitSizes(layout, action.splitId, action.sizes);
  }
}
