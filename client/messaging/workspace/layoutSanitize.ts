// The default layout, the rules that turn any stored value into a valid
// layout, and read-only helpers over the pane tree.
import type {
  DocumentParamValue,
  PaneGroup,
  PaneNode,
  PaneSplit,
  WorkspaceDocument,
  WorkspaceLayout,
} from './workspaceTypes';

export const WORKSPACE_LAYOUT_VERSION = 1;

function randomBase36(length: number): string {
  const values = new Uint8Array(length);
  if (typeof globalThis.crypto?.getRandomValues === 'function') {
    globalThis.crypto.getRandomValues(values);
  } else {
    for (let index = 0; index < length; index += 1) values[index] = Math.floor(Math.random() * 256);
  }
  // 256 is no multiple of 36, so a few characters come up slightly more often; ids need uniqueness, not uniformity.
  return Array.from(values, (value) => (value % 36).toString(36)).join('');
}

export function newGroupId(): string {
  return `group:${randomBase36(8)}`;
}

export function newSplitId(): string {
  return `split:${randomBase36(8)}`;
}

export function emptyGroup(id: string = newGroupId()): PaneGroup {
  return { id, type: 'group', documentIds: [], activeDocumentId: null, pinnedDocumentIds: [] };
}

/** One empty group, no documents, that group active. */
export function createDefaultLayout(): WorkspaceLayout {
  const root = emptyGroup();
  return { root, documents: {}, activeGroupId: root.id, version: WORKSPACE_LAYOUT_VERSION };
}

// ---- Tree helpers ----

/** Every group of the tree, depth first, children in order (the order panes show in). */
export function listGroups(root: PaneNode): PaneGroup[] {
  const groups: PaneGroup[] = [];
  const visit = (node: PaneNode): void => {
    if (node.type === 'group') {
      groups.push(node);
    } else {
      node.children.forEach(visit);
    }
  };
  visit(root);
  return groups;
}

export function findGroup(layout: WorkspaceLayout, groupId: string | null | undefined): PaneGroup | null {
  if (!groupId) return null;
  return listGroups(layout.root).find((group) => group.id === groupId) ?? null;
}

/** The first group (in document order) whose tabs hold the document. */
export function groupHoldingDocument(layout: WorkspaceLayout, documentId: string): PaneGroup | null {
  return listGroups(layout.root).find((group) => group.documentIds.includes(documentId)) ?? null;
}

export function findSplit(root: PaneNode, splitId: string): PaneSplit | null {
  if (root.type === 'group') return null;
  if (root.id === splitId) return root;
  for (const child of root.children) {
    const found = findSplit(child, splitId);
    if (found) return found;
  }
  return null;
}

/** Only the documents some group references. */
export function referencedDocuments(
  root: PaneNode,
  documents: Record<string, WorkspaceDocument>,
): Record<string, WorkspaceDocument> {
  const kept: Record<string, WorkspaceDocument> = {};
  for (const group of listGroups(root)) {
    for (const id of group.documentIds) {
      if (documents[id]) kept[id] = documents[id];
    }
  }
  return kept;
}

/** The group to make active when `preferred` is gone: the first with an active document, else the first. */
export function fallbackActiveGroupId(root: PaneNode, preferred: string | null): string | null {
  const groups = listGroups(root);
  if (preferred && groups.some((group) => group.id === preferred)) return preferred;
  return (groups.find((group) => group.activeDocumentId !== null) ?? groups[0])?.id ?? null;
}

// ---- Sanitising ----

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isNonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';

function sanitizeParams(raw: unknown): Record<string, DocumentParamValue> | undefined {
  if (!isObject(raw)) return undefined;
  const params: Record<string, DocumentParamValue> = {};
  for (const [key, value] of Object.entries(raw)) {
    if (value === null || ['string', 'number', 'boolean'].includes(typeof value)) {
      params[key] = value as DocumentParamValue;
    }
  }
  return params;
}

/** Step 1: a document, or null when it must be dropped. */
export function sanitizeDocument(raw: unknown, mapKey: string): WorkspaceDocument | null {
  if (!isObject(raw)) return null;
  const { route, title, kind, iconKey } = raw;
  if (!isNonEmptyText(route) || !isNonEmptyText(title) || !isNonEmptyText(kind) || !isNonEmptyText(iconKey)) {
    return null;
  }
  const document: WorkspaceDocument = {
    id: isNonEmptyText(raw.id) ? raw.id : mapKey,
    kind,
    title,
    route,
    closable: raw.closable !== false,
    restorable: raw.restorable !== false,
    singleton: raw.singleton === true,
    iconKey,
  };
  const params = sanitizeParams(raw.params);
  if (params) document.params = params;
  if (typeof raw.dedupeKey === 'string') document.dedupeKey = raw.dedupeKey;
  return document;
}

function uniqueTexts(raw: unknown): string[] {
  if (!Array.isArray(raw)) return [];
  return [...new Set(raw.filter(isNonEmptyText))];
}

/**
 * Steps 2 and 3 for one node; null drops it. Nodes also need a type of
 * "group" or "split". A node whose id is missing or already taken in the
 * tree gets a fresh id, so its tabs survive and ids stay unique.
 */
function sanitizeNode(raw: unknown, usedIds: Set<string>): PaneNode | null {
  if (!isObject(raw)) return null;
  const claimId = (fresh: () => string): string => {
    const id = isNonEmptyText(raw.id) && !usedIds.has(raw.id) ? raw.id : fresh();
    usedIds.add(id);
    return id;
  };
  if (raw.type === 'group') {
    const documentIds = uniqueTexts(raw.documentIds);
    const pinnedDocumentIds = uniqueTexts(raw.pinnedDocumentIds).filter((id) => documentIds.includes(id));
    const storedActive = raw.activeDocumentId;
    const activeDocumentId =
      typeof storedActive === 'string' && documentIds.includes(storedActive)
        ? storedActive
        : (documentIds[documentIds.length - 1] ?? null);
    return { id: claimId(newGroupId), type: 'group', documentIds, activeDocumentId, pinnedDocumentIds };
  }
  if (raw.type === 'split') {
    if (raw.direction !== 'row' && raw.direction !== 'column') return null;
    const rawChildren = Array.isArray(raw.children) ? raw.children : [];
    const id = claimId(newSplitId);
    const children = rawChildren
      .map((child) => sanitizeNode(child, usedIds))
      .filter((child): child is PaneNode => child !== null);
    if (children.length === 0) return null;
    if (children.length === 1) return children[0];
    const storedSizes = Array.isArray(raw.sizes) ? raw.sizes : [];
    const sizes = children.map((_, index) => {
      const size = storedSizes[index];
      return typeof size === 'number' && Number.isFinite(size) && size > 0 ? size : 1;
    });
    return { id, type: 'split', direction: raw.direction, sizes, children };
  }
  return null;
}

/**
 * Any stored value as a valid layout, in four steps: documents, groups,
 * splits, then the whole. Tab ids are kept even without a stored document
 * (only documents nobody references are dropped); a pane shows such a tab as
 * nothing.
 */
export function sanitizeLayout(raw: unknown): WorkspaceLayout {
  if (!isObject(raw)) return createDefaultLayout();
  const root = sanitizeNode(raw.root, new Set());
  if (!root || listGroups(root).length === 0) return createDefaultLayout();

  const documents: Record<string, WorkspaceDocument> = {};
  if (isObject(raw.documents)) {
    for (const [key, value] of Object.entries(raw.documents)) {
      const document = sanitizeDocument(value, key);
      if (document && !documents[document.id]) documents[document.id] = document;
    }
  }
  const storedActive = typeof raw.activeGroupId === 'string' ? raw.activeGroupId : null;
  return {
    root,
    documents: referencedDocuments(root, documents),
    activeGroupId: fallbackActiveGroupId(root, storedActive),
    version: typeof raw.version === 'number' && Number.isFinite(raw.version) ? raw.version : WORKSPACE_LAYOUT_VERSION,
  };
}
