// The two-pane chat layout's store. Each operation applies its pure rule from
// chatPaneLayout.ts; on a change the state is saved under
// "chat-workspace-layout-v2" (when workspace persistence is on) and two lines
// go to the host log at DEBUG: the operation's own and a timing line
//   "pane_timing:seq=" + n + ":event=" + name + ":dt_ms=" + ms + details
// where n counts pane events from 1, ms is the whole milliseconds since the
// previous pane event (0 for the first), and details are ":key=value" pairs
// such as ":pane=left:chat=c1" (see `eventDetails`).
import { create } from 'zustand';
import type { Chat } from '../types';
import {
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
  CHAT_PANE_LAYOUT_VERSION,
  type ChatPane,
  type ChatPaneEvent,
  type ChatPaneLayoutState,
  type ChatPaneResult,
  type ChatPaneSelection,
} from './chatPaneLayout';
import { persistenceSwitch, readStoredJson, writeStoredJson } from './workspacePersistence';
import { logWorkspaceLine } from './workspaceStore';

export const CHAT_PANE_STORAGE_KEY = 'chat-workspace-layout-v2';
export const LEGACY_CHAT_LAYOUT_KEY = 'chat:workspace-layout';

const persistence = persistenceSwitch();

/** Turns saving of the two-pane layout on or off. Off by default: only the main window saves. */
export function enableChatPaneLayoutPersistence(on: boolean): void {
  persistence.enable(on);
}

export interface ChatPaneLayoutActions {
  initializeFromLegacyLayout(): void;
  syncChats(chats: readonly Chat[], userId: string | null | undefined): void;
  openChatInActivePane(chatId: string): void;
  setActivePane(pane: ChatPane): void;
  selectTabInPane(pane: ChatPane, chatId: string): void;
  /** Answers the selection afterwards; null when the chat was not a tab there. */
  closeTabInPane(pane: ChatPane, chatId: string): ChatPaneSelection | null;
  moveTabToPane(chatId: string, pane: ChatPane): void;
  togglePin(pane: ChatPane, chatId: string): void;
  closeOthers(pane: ChatPane, chatId: string): void;
  /** Answers the selection afterwards; null for an empty pane. */
  closeAllTabs(pane: ChatPane): ChatPaneSelection | null;
  dropTab(fromPane: ChatPane, toPane: ChatPane, chatId: string, beforeChatId?: string | null): void;
  /** Answers the pane switched to; null unless the chat is open in both panes. */
  focusTwinPane(chatId: string): ChatPane | null;
}

export type ChatPaneLayoutStore = ChatPaneLayoutState & ChatPaneLayoutActions;

/** The saved state (zustand's persist shape: the state and its version), normalised; the initial state without one. */
export function loadChatPaneLayout(): ChatPaneLayoutState {
  const stored = readStoredJson(CHAT_PANE_STORAGE_KEY);
  if (stored === undefined) return initialChatPaneLayout;
  const wrapped = typeof stored === 'object' && stored !== null && 'state' in stored;
  return normalizeChatPaneLayout(wrapped ? (stored as { state: unknown }).state : stored);
}

function layoutOf(store: ChatPaneLayoutStore): ChatPaneLayoutState {
  const { leftTabIds, rightTabIds, leftPinnedIds, rightPinnedIds, leftActiveChatId, rightActiveChatId } = store;
  const { activePane, documents, initialized } = store;
  return {
    leftTabIds,
    rightTabIds,
    leftPinnedIds,
    rightPinnedIds,
    leftActiveChatId,
    rightActiveChatId,
    activePane,
    documents,
    initialized,
  };
}

// Timing of pane events, for the host log; one sequence per page.
const timing = {
  seq: 0,
  last: null as number | null,
  clock: (): number => performance.now(),
};

/** The timing line of the next pane event (advances the sequence). */
function timingLine(event: ChatPaneEvent): string {
  const now = timing.clock();
  const elapsed = timing.last === null ? 0 : Math.max(0, Math.round(now - timing.last));
  timing.last = now;
  timing.seq += 1;
  return `pane_timing:seq=${timing.seq}:event=${event.name}:dt_ms=${elapsed}${event.details}`;
}

export const useChatPaneLayoutStore = create<ChatPaneLayoutStore>()((set, get) => {
  /** Applies a rule's result: on a change, state, save, then the operation's line and its timing line. */
  const apply = <Answer>(run: (state: ChatPaneLayoutState) => ChatPaneResult<Answer>): Answer => {
    const current = layoutOf(get());
    const result = run(current);
    if (result.state === current) return result.answer;
    set(result.state);
    if (persistence.isOn()) {
      writeStoredJson(CHAT_PANE_STORAGE_KEY, { state: result.state, version: CHAT_PANE_LAYOUT_VERSION });
    }
    if (result.log) logWorkspaceLine(result.log);
    if (result.event) logWorkspaceLine(timingLine(result.event));
    return result.answer;
  };

  return {
    ...loadChatPaneLayout(),
    initializeFromLegacyLayout: () =>
      apply((state) =>
        initializeFromLegacyLayout(state, state.initialized ? undefined : readStoredJson(LEGACY_CHAT_LAYOUT_KEY)),
      ),
    syncChats: (chats, userId) => apply((state) => syncChats(state, chats, userId)),
    openChatInActivePane: (chatId) => apply((state) => openChatInActivePane(state, chatId)),
    setActivePane: (pane) => apply((state) => setActivePane(state, pane)),
    selectTabInPane: (pane, chatId) => apply((state) => selectTabInPane(state, pane, chatId)),
    closeTabInPane: (pane, chatId) => apply((state) => closeTabInPane(state, pane, chatId)),
    moveTabToPane: (chatId, pane) => apply((state) => moveTabToPane(state, chatId, pane)),
    togglePin: (pane, chatId) => apply((state) => togglePin(state, pane, chatId)),
    closeOthers: (pane, chatId) => apply((state) => closeOthers(state, pane, chatId)),
    closeAllTabs: (pane) => apply((state) => closeAllTabs(state, pane)),
    dropTab: (fromPane, toPane, chatId, beforeChatId) =>
      apply((state) => dropTab(state, fromPane, toPane, chatId, beforeChatId)),
    focusTwinPane: (chatId) => apply((state) => focusTwinPane(state, chatId)),
  };
});

/**
 * Puts the store back to `state` (default: the initial state) and restarts
 * the timing sequence, optionally on another clock; nothing is saved or logged.
 */
export function resetChatPaneLayoutStoreForTests(
  state: ChatPaneLayoutState = initialChatPaneLayout,
  clock: () => number = () => performance.now(),
): void {
  useChatPaneLayoutStore.setState(state);
  timing.seq = 0;
  timing.last = null;
  timing.clock = clock;
}
