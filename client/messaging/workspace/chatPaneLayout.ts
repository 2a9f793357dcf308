// The two-pane chat layout: chats open as tabs in a left and a right pane.
// Pure, always-normalised state and every operation on it; the store in
// chatPaneLayoutStore.ts persists it and logs each change to the host.
import { chatTitle } from '../chats/chatPresentation';
import type { Chat } from '../types';
import { documentsEqual } from './layoutOperations';
import { sanitizeDocument } from './layoutSanitize';
import type { PaneNode, WorkspaceDocument } from './workspaceTypes';

export type ChatPane = 'left' | 'right';

export const CHAT_LEFT_GROUP_ID = 'chat-group:left';
export const CHAT_RIGHT_GROUP_ID = 'chat-group:right';
export const CHAT_SPLIT_ROOT_ID = 'chat-split-root';
export const CHAT_PANE_LAYOUT_VERSION = 2;

export interface ChatPaneLayoutState {
  leftTabIds: string[];
  rightTabIds: string[];
  leftPinnedIds: string[];
  rightPinnedIds: string[];
  leftActiveChatId: string | null;
  rightActiveChatId: string | null;
  /** "right" only while the right pane has tabs. */
  activePane: ChatPane;
  /** Chat documents by chat id. */
  documents: Record<string, WorkspaceDocument>;
  initialized: boolean;
}

export const initialChatPaneLayout: ChatPaneLayoutState = {
  leftTabIds: [],
  rightTabIds: [],
  leftPinnedIds: [],
  rightPinnedIds: [],
  leftActiveChatId: null,
  rightActiveChatId: null,
  activePane: 'left',
  documents: {},
  initialized: false,
};

/** Where the selection is: a pane and the chat it shows (null when it shows none). */
export interface ChatPaneSelection {
  pane: ChatPane;
  chatId: string | null;
}

/** A pane event for the timing line: its name and its details, already formatted (":pane=left:chat=c1"). */
export interface ChatPaneEvent {
  name: string;
  details: string;
}

/**
 * The next state, and for a change its host log line and timing event. When
 * nothing changes `state` is the very same object and there is no line.
 */
export interface ChatPaneResult<Answer = undefined> {
  state: ChatPaneLayoutState;
  log?: string;
  event?: ChatPaneEvent;
  answer: Answer;
}

// ---- Documents ----

/** The chat document this layout makes: title "Chat " + the first 8 characters of the id unless `title` is given. */
export function chatDocument(chatId: string, title?: string): WorkspaceDocument {
  return {
    id: `doc:chat:${chatId}`,
    kind: 'chat',
    title: title || `Chat ${chatId.slice(0, 8)}`,
    route: `/chats/thread/${encodeURIComponent(chatId)}`,
    params: { chatId },
    closable: true,
    restorable: true,
    singleton: false,
    dedupeKey: `chat:${chatId}`,
    iconKey: 'chats',
  };
}

/** `documents` with a document for each chat; an existing (already titled) one stays. */
function withDocumentsFor(
  documents: Record<string, WorkspaceDocument>,
  chatIds: readonly string[],
): Record<string, WorkspaceDocument> {
  const missing = chatIds.filter((id) => !documents[id]);
  if (missing.length === 0) return documents;
  const next = { ...documents };
  for (const id of missing) next[id] = chatDocument(id);
  return next;
}

// ---- Normalisation ----

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function uniqueIds(raw: unknown): string[] {
  if (!Array.isArray(raw)) return [];
  return [...new Set(raw.filter((id): id is string => typeof id === 'string' && id !== ''))];
}

function activeAmong(raw: unknown, tabIds: readonly string[]): string | null {
  return typeof raw === 'string' && tabIds.includes(raw) ? raw : (tabIds[tabIds.length - 1] ?? null);
}

/**
 * Any value (a stored layout, the legacy one, or a state an operation built)
 * as a normalised state: tab lists unique, pins only among the pane's tabs, a
 * pane's active chat one of its tabs (else its last tab, else none), the right
 * pane active only while it has tabs, and a document for every tab.
 */
export function normalizeChatPaneLayout(raw: unknown): ChatPaneLayoutState {
  const value = isObject(raw) ? raw : {};
  const leftTabIds = uniqueIds(value.leftTabIds);
  const rightTabIds = uniqueIds(value.rightTabIds);
  const documents: Record<string, WorkspaceDocument> = {};
  if (isObject(value.documents)) {
    for (const [chatId, stored] of Object.entries(value.documents)) {
      const document = sanitizeDocument(stored, chatId);
      if (document) documents[chatId] = document;
    }
  }
  return {
    leftTabIds,
    rightTabIds,
    leftPinnedIds: uniqueIds(value.leftPinnedIds).filter((id) => leftTabIds.includes(id)),
    rightPinnedIds: uniqueIds(value.rightPinnedIds).filter((id) => rightTabIds.includes(id)),
    leftActiveChatId: activeAmong(value.leftActiveChatId, leftTabIds),
    rightActiveChatId: activeAmong(value.rightActiveChatId, rightTabIds),
    activePane: value.activePane === 'right' && rightTabIds.length > 0 ? 'right' : 'left',
    documents: withDocumentsFor(documents, [...leftTabIds, ...rightTabIds]),
    initialized: value.initialized === true,
  };
}

// ---- Pane access ----

interface PaneSlice {
  tabIds: string[];
  pinnedIds: string[];
  activeChatId: string | null;
}

export const otherPane = (pane: ChatPane): ChatPane => (pane === 'left' ? 'right' : 'left');

function sliceOf(state: ChatPaneLayoutState, pane: ChatPane): PaneSlice {
  return pane === 'left'
    ? { tabIds: state.leftTabIds, pinnedIds: state.leftPinnedIds, activeChatId: state.leftActiveChatId }
    : { tabIds: state.rightTabIds, pinnedIds: state.rightPinnedIds, activeChatId: state.rightActiveChatId };
}

function withSlice(state: ChatPaneLayoutState, pane: ChatPane, slice: PaneSlice): ChatPaneLayoutState {
  return pane === 'left'
    ? { ...state, leftTabIds: slice.tabIds, leftPinnedIds: slice.pinnedIds, leftActiveChatId: slice.activeChatId }
    : { ...state, rightTabIds: slice.tabIds, rightPinnedIds: slice.pinnedIds, rightActiveChatId: slice.activeChatId };
}

/** The pane without the chat (tabs and pins); its active chat becomes its last tab when it was this one. */
function leaveSlice(slice: PaneSlice, chatId: string): PaneSlice {
  const tabIds = slice.tabIds.filter((id) => id !== chatId);
  return {
    tabIds,
    pinnedIds: slice.pinnedIds.filter((id) => id !== chatId),
    activeChatId: slice.activeChatId === chatId ? (tabIds[tabIds.length - 1] ?? null) : slice.activeChatId,
  };
}

/** `list` with `id` inserted before `beforeId`, or appended when that is not in the list. */
function insertBefore(list: readonly string[], id: string, beforeId: string | null | undefined): string[] {
  const index = beforeId ? list.indexOf(beforeId) : -1;
  return index < 0 ? [...list, id] : [...list.slice(0, index), id, ...list.slice(index)];
}

export function isTabIn(state: ChatPaneLayoutState, pane: ChatPane, chatId: string): boolean {
  return sliceOf(state, pane).tabIds.includes(chatId);
}

/** The active pane and the chat it shows. */
export function currentSelection(state: ChatPaneLayoutState): ChatPaneSelection {
  return { pane: state.activePane, chatId: sliceOf(state, state.activePane).activeChatId };
}

// ---- Results ----

const sameList = (a: readonly string[], b: readonly string[]): boolean =>
  a.length === b.length && a.every((id, index) => id === b[index]);

function sameDocuments(a: Record<string, WorkspaceDocument>, b: Record<string, WorkspaceDocument>): boolean {
  if (a === b) return true;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => b[key] !== undefined && documentsEqual(a[key], b[key]));
}

export function sameChatPaneLayout(a: ChatPaneLayoutState, b: ChatPaneLayoutState): boolean {
  return (
    sameList(a.leftTabIds, b.leftTabIds) &&
    sameList(a.rightTabIds, b.rightTabIds) &&
    sameList(a.leftPinnedIds, b.leftPinnedIds) &&
    sameList(a.rightPinnedIds, b.rightPinnedIds) &&
    a.leftActiveChatId === b.leftActiveChatId &&
    a.rightActiveChatId === b.rightActiveChatId &&
    a.activePane === b.activePane &&
    a.initialized === b.initialized &&
    sameDocuments(a.documents, b.documents)
  );
}

const nothing = (state: ChatPaneLayoutState): ChatPaneResult => ({ state, answer: undefined });

/** Normalises `next`; an unchanged outcome answers `previous` itself, without line or event. */
function settle(
  previous: ChatPaneLayoutState,
  next: ChatPaneLayoutState,
  log: string,
  event: ChatPaneEvent,
): ChatPaneResult {
  const state = normalizeChatPaneLayout(next);
  if (sameChatPaneLayout(previous, state)) return nothing(previous);
  return { state, log, event, answer: undefined };
}

/** The details of a timing line: ":key=value" for each pair in order; "none" stands for a missing value. */
export function eventDetails(pairs: ReadonlyArray<[string, string | null]>): string {
  return pairs.map(([key, value]) => `:${key}=${value ?? 'none'}`).join('');
}

// ---- Operations ----

/**
 * Once: takes the legacy layout (parsed from "chat:workspace-layout";
 * undefined when absent or unreadable), normalised, as the state. Without one
 * the state stays and is marked initialised.
 */
export function initializeFromLegacyLayout(state: ChatPaneLayoutState, legacy: unknown): ChatPaneResult {
  if (state.initialized) return nothing(state);
  const found = isObject(legacy);
  const next = found ? { ...normalizeChatPaneLayout(legacy), initialized: true } : { ...state, initialized: true };
  const outcome = found ? 'loaded' : 'none';
  return settle(state, next, `pane_init_legacy:${outcome}`, {
    name: 'init',
    details: eventDetails([['legacy', outcome]]),
  });
}

/**
 * Keeps only chats of the list in tabs, pins and active chats, and rebuilds
 * the documents of all listed chats with their titles. Call it with the
 * loaded list only: an empty list closes every tab.
 */
export function syncChats(
  state: ChatPaneLayoutState,
  chats: readonly Chat[],
  userId: string | null | undefined,
): ChatPaneResult {
  const known = new Set(chats.map((chat) => chat.id));
  const keep = (ids: readonly string[]) => ids.filter((id) => known.has(id));
  const documents: Record<string, WorkspaceDocument> = {};
  for (const chat of chats) documents[chat.id] = chatDocument(chat.id, chatTitle(chat, userId));
  const pick = (id: string | null) => (id !== null && known.has(id) ? id : null);
  const next: ChatPaneLayoutState = {
    ...state,
    leftTabIds: keep(state.leftTabIds),
    rightTabIds: keep(state.rightTabIds),
    leftPinnedIds: keep(state.leftPinnedIds),
    rightPinnedIds: keep(state.rightPinnedIds),
    leftActiveChatId: pick(state.leftActiveChatId),
    rightActiveChatId: pick(state.rightActiveChatId),
    documents,
  };
  return settle(state, next, `pane_sync_chats:${chats.length}`, {
    name: 'sync_chats',
    details: eventDetails([['chats', String(chats.length)]]),
  });
}

/** Appends the chat to the active pane (if absent) and shows it there. */
export function openChatInActivePane(state: ChatPaneLayoutState, chatId: string): ChatPaneResult {
  if (!chatId) return nothing(state);
  const pane = state.activePane;
  const slice = sliceOf(state, pane);
  const tabIds = slice.tabIds.includes(chatId) ? slice.tabIds : [...slice.tabIds, chatId];
  const next = withSlice(state, pane, { ...slice, tabIds, activeChatId: chatId });
  return settle(
    state,
    { ...next, documents: withDocumentsFor(state.documents, [chatId]) },
    `pane_open_chat:${pane}:${chatId}`,
    {
      name: 'open_chat',
      details: eventDetails([
        ['pane', pane],
        ['chat', chatId],
      ]),
    },
  );
}

/** "right" only when the right pane has tabs. */
export function setActivePane(state: ChatPaneLayoutState, pane: ChatPane): ChatPaneResult {
  if (pane === 'right' && state.rightTabIds.length === 0) return nothing(state);
  return settle(state, { ...state, activePane: pane }, `pane_set_active:${pane}`, {
    name: 'set_active',
    details: eventDetails([['pane', pane]]),
  });
}

/** Makes the pane active showing the chat; nothing when the chat is not a tab there. */
export function selectTabInPane(state: ChatPaneLayoutState, pane: ChatPane, chatId: string): ChatPaneResult {
  if (!isTabIn(state, pane, chatId)) return nothing(state);
  const next = withSlice(state, pane, { ...sliceOf(state, pane), activeChatId: chatId });
  return settle(state, { ...next, activePane: pane }, `pane_select_chat:${pane}:${chatId}`, {
    name: 'select_chat',
    details: eventDetails([
      ['pane', pane],
      ['chat', chatId],
    ]),
  });
}

/**
 * Closes a tab. The pane's neighbour is the tab now at the closed one's
 * position, else the one before. When the pane was active and showing the
 * closed chat, the selection goes to that neighbour, else to the other pane
 * (its active chat) when it has tabs, else to the empty left pane; closing
 * elsewhere leaves the selection as it is. Answers the selection afterwards,
 * or null when the chat was not a tab there.
 */
export function closeTabInPane(
  state: ChatPaneLayoutState,
  pane: ChatPane,
  chatId: string,
): ChatPaneResult<ChatPaneSelection | null> {
  const slice = sliceOf(state, pane);
  const index = slice.tabIds.indexOf(chatId);
  if (index < 0) return { state, answer: null };
  const tabIds = slice.tabIds.filter((id) => id !== chatId);
  const neighbour = tabIds[index] ?? tabIds[index - 1] ?? null;
  const wasShown = slice.activeChatId === chatId;
  let next = withSlice(state, pane, {
    tabIds,
    pinnedIds: slice.pinnedIds.filter((id) => id !== chatId),
    activeChatId: wasShown ? neighbour : slice.activeChatId,
  });
  if (state.activePane === pane && wasShown && neighbour === null) {
    const other = otherPane(pane);
    next = { ...next, activePane: sliceOf(next, other).tabIds.length > 0 ? other : 'left' };
  }
  const normalized = normalizeChatPaneLayout(next);
  const selection = currentSelection(normalized);
  return {
    state: normalized,
    log: `pane_close_chat:${pane}:${chatId}:next=${selection.pane}:${selection.chatId ?? 'none'}`,
    event: {
      name: 'close_chat',
      details: eventDetails([
        ['pane', pane],
        ['chat', chatId],
        ['next_pane', selection.pane],
        ['next_chat', selection.chatId],
      ]),
    },
    answer: selection,
  };
}

/**
 * Moves the chat from the pane listing it (the right one when both do) to
 * `pane`: it leaves the source's tabs and pins, is appended to the target,
 * shown there, and the target becomes active. Nothing when the chat is
 * already listed only in `pane` or in neither.
 */
export function moveTabToPane(state: ChatPaneLayoutState, chatId: string, pane: ChatPane): ChatPaneResult {
  const from: ChatPane = state.rightTabIds.includes(chatId) ? 'right' : 'left';
  if (from === pane || !isTabIn(state, from, chatId)) return nothing(state);
  const left = withSlice(state, from, leaveSlice(sliceOf(state, from), chatId));
  const target = sliceOf(left, pane);
  const next = withSlice(left, pane, {
    ...target,
    tabIds: target.tabIds.includes(chatId) ? target.tabIds : [...target.tabIds, chatId],
    activeChatId: chatId,
  });
  return settle(state, { ...next, activePane: pane }, `pane_move_chat:${from}->${pane}:${chatId}`, {
    name: 'move_chat',
    details: eventDetails([
      ['from', from],
      ['to', pane],
      ['chat', chatId],
    ]),
  });
}

export function togglePin(state: ChatPaneLayoutState, pane: ChatPane, chatId: string): ChatPaneResult {
  const slice = sliceOf(state, pane);
  if (!slice.tabIds.includes(chatId)) return nothing(state);
  const pinned = !slice.pinnedIds.includes(chatId);
  const pinnedIds = pinned ? [...slice.pinnedIds, chatId] : slice.pinnedIds.filter((id) => id !== chatId);
  const mark = pinned ? 'on' : 'off';
  return settle(state, withSlice(state, pane, { ...slice, pinnedIds }), `pane_toggle_pin:${pane}:${chatId}:${mark}`, {
    name: 'toggle_pin',
    details: eventDetails([
      ['pane', pane],
      ['chat', chatId],
      ['pinned', mark],
    ]),
  });
}

/** The pane keeps only this tab (pinned if it was), shows it and becomes active. */
export function closeOthers(state: ChatPaneLayoutState, pane: ChatPane, chatId: string): ChatPaneResult {
  const slice = sliceOf(state, pane);
  if (!slice.tabIds.includes(chatId)) return nothing(state);
  const next = withSlice(state, pane, {
    tabIds: [chatId],
    pinnedIds: slice.pinnedIds.includes(chatId) ? [chatId] : [],
    activeChatId: chatId,
  });
  return settle(state, { ...next, activePane: pane }, `pane_close_others:${pane}:${chatId}`, {
    name: 'close_others',
    details: eventDetails([
      ['pane', pane],
      ['chat', chatId],
    ]),
  });
}

/**
 * Empties the pane. The next pane is the other one when this one was active
 * and the other has tabs, else the right pane when it was active, else the
 * left; it becomes active (the right pane only if it still has tabs). Answers
 * the selection afterwards, or null for an empty pane.
 */
export function closeAllTabs(state: ChatPaneLayoutState, pane: ChatPane): ChatPaneResult<ChatPaneSelection | null> {
  if (sliceOf(state, pane).tabIds.length === 0) return { state, answer: null };
  const other = otherPane(pane);
  const nextPane: ChatPane =
    state.activePane === pane && sliceOf(state, other).tabIds.length > 0
      ? other
      : state.activePane === 'right'
        ? 'right'
        : 'left';
  const emptied = withSlice(state, pane, { tabIds: [], pinnedIds: [], activeChatId: null });
  const normalized = normalizeChatPaneLayout({ ...emptied, activePane: nextPane });
  const selection = currentSelection(normalized);
  return {
    state: normalized,
    log: `pane_close_all:${pane}:next=${selection.pane}:${selection.chatId ?? 'none'}`,
    event: {
      name: 'close_all',
      details: eventDetails([
        ['pane', pane],
        ['next_pane', selection.pane],
        ['next_chat', selection.chatId],
      ]),
    },
    answer: selection,
  };
}

/**
 * A tab dropped in `toPane` before `beforeChatId` (at the end when that is
 * not given or not found). Within one pane it only reorders. Across panes the
 * chat leaves the source as in a move, is inserted (unless already there),
 * keeps its pin, is shown and the target becomes active.
 */
export function dropTab(
  state: ChatPaneLayoutState,
  fromPane: ChatPane,
  toPane: ChatPane,
  chatId: string,
  beforeChatId?: string | null,
): ChatPaneResult {
  const source = sliceOf(state, fromPane);
  if (!source.tabIds.includes(chatId) || beforeChatId === chatId) return nothing(state);
  let next: ChatPaneLayoutState;
  if (fromPane === toPane) {
    const rest = source.tabIds.filter((id) => id !== chatId);
    next = withSlice(state, fromPane, { ...source, tabIds: insertBefore(rest, chatId, beforeChatId) });
  } else {
    const left = withSlice(state, fromPane, leaveSlice(source, chatId));
    const target = sliceOf(left, toPane);
    const carriesPin = source.pinnedIds.includes(chatId) && !target.pinnedIds.includes(chatId);
    next = {
      ...withSlice(left, toPane, {
        tabIds: target.tabIds.includes(chatId) ? target.tabIds : insertBefore(target.tabIds, chatId, beforeChatId),
        pinnedIds: carriesPin ? [...target.pinnedIds, chatId] : target.pinnedIds,
        activeChatId: chatId,
      }),
      activePane: toPane,
    };
  }
  return settle(state, next, `pane_drop_chat:${fromPane}->${toPane}:${chatId}:before=${beforeChatId || 'end'}`, {
    name: 'drop_chat',
    details: eventDetails([
      ['from', fromPane],
      ['to', toPane],
      ['chat', chatId],
      ['before', beforeChatId || 'end'],
    ]),
  });
}

/** For a chat open in both panes: switches to the other pane, showing it there. Answers that pane, else null. */
export function focusTwinPane(state: ChatPaneLayoutState, chatId: string): ChatPaneResult<ChatPane | null> {
  if (!state.leftTabIds.includes(chatId) || !state.rightTabIds.includes(chatId)) return { state, answer: null };
  const pane = otherPane(state.activePane);
  const next = withSlice(state, pane, { ...sliceOf(state, pane), activeChatId: chatId });
  const result = settle(state, { ...next, activePane: pane }, `pane_focus_twin:${pane}:${chatId}`, {
    name: 'focus_twin',
    details: eventDetails([
      ['pane', pane],
      ['chat', chatId],
    ]),
  });
  return { ...result, answer: result.state === state ? null : pane };
}

// ---- Tree ----

export interface ChatPaneTree {
  root: PaneNode;
  activeGroupId: string;
}

/**
 * The panes as a tree: "chat-group:left" alone, or while the right pane has
 * tabs a row split "chat-split-root" [left, right] with sizes [1, 1]. The
 * groups' document ids are chat ids, keys of `state.documents`.
 */
export function chatPaneTree(state: ChatPaneLayoutState): ChatPaneTree {
  const group = (pane: ChatPane, id: string): PaneNode => {
    const slice = sliceOf(state, pane);
    return {
      id,
      type: 'group',
      documentIds: slice.tabIds,
      activeDocumentId: slice.activeChatId,
      pinnedDocumentIds: slice.pinnedIds,
    };
  };
  const left = group('left', CHAT_LEFT_GROUP_ID);
  const root: PaneNode =
    state.rightTabIds.length > 0
      ? {
          id: CHAT_SPLIT_ROOT_ID,
          type: 'split',
          direction: 'row',
          sizes: [1, 1],
          children: [left, group('right', CHAT_RIGHT_GROUP_ID)],
        }
      : left;
  return { root, activeGroupId: state.activePane === 'right' ? CHAT_RIGHT_GROUP_ID : CHAT_LEFT_GROUP_ID };
}

/** The pane of a group id of the tree; null for any other id. */
export function chatPaneOfGroup(groupId: string): ChatPane | null {
  return groupId === CHAT_LEFT_GROUP_ID ? 'left' : groupId === CHAT_RIGHT_GROUP_ID ? 'right' : null;
}
