// The workspace container: the layout of panes and tabs of the main window.
// Every operation goes through `workspaceReducer`; a change is saved (when
// persistence is on) and its log line, if any, goes to the host log.
import { create } from 'zustand';
import { logToHost } from '../../foundation/host/desktopCommands';
import { createDefaultLayout, sanitizeLayout } from './layoutSanitize';
import { workspaceReducer, type WorkspaceAction } from './layoutOperations';
import { persistenceSwitch, readStoredJson, writeStoredJson } from './workspacePersistence';
import type { SplitDirection, WorkspaceDocument, WorkspaceLayout } from './workspaceTypes';

export const WORKSPACE_STORAGE_KEY = 'workspace-layout-v1';

const persistence = persistenceSwitch();

/** Turns saving of the layout on or off. Off by default: only the main window saves, never a detached window or a test. */
export function enableWorkspacePersistence(on: boolean): void {
  persistence.enable(on);
}

export interface WorkspaceState {
  layout: WorkspaceLayout;
}

export interface WorkspaceActions {
  openOrFocusDocument(document: WorkspaceDocument, groupId?: string | null): void;
  activateDocument(groupId: string, documentId: string): void;
  updateDocumentTitle(documentId: string, title: string): void;
  updateDocumentRoute(documentId: string, route: string): void;
  setActiveGroup(groupId: string | null): void;
  splitGroup(groupId: string, direction: SplitDirection): void;
  closeDocument(groupId: string, documentId: string): void;
  closeGroup(groupId: string): void;
  resetWorkspace(): void;
  moveDocumentToGroup(documentId: string, fromGroupId: string, toGroupId: string): void;
  updateSplitSizes(splitId: string, sizes: number[]): void;
}

export type WorkspaceStore = WorkspaceState & WorkspaceActions;

/** The stored layout, sanitised; the default layout when there is none or it cannot be read. */
export function loadWorkspaceLayout(): WorkspaceLayout {
  const stored = readStoredJson(WORKSPACE_STORAGE_KEY);
  return stored === undefined ? createDefaultLayout() : sanitizeLayout(stored);
}

function saveWorkspaceLayout({ root, documents, activeGroupId, version }: WorkspaceLayout): void {
  if (!persistence.isOn()) return;
  writeStoredJson(WORKSPACE_STORAGE_KEY, { root, documents, activeGroupId, version });
}

/** Sends a line to the host log without waiting; a failure never reaches the caller. */
export function logWorkspaceLine(line: string): void {
  try {
    void logToHost(line, 'DEBUG').catch(() => undefined);
  } catch {
    // The log is informative only.
  }
}

export const useWorkspaceStore = create<WorkspaceStore>()((set, get) => {
  const dispatch = (action: WorkspaceAction): void => {
    const current = get().layout;
    const { layout, log } = workspaceReducer(current, action);
    if (layout === current) return;
    set({ layout });
    saveWorkspaceLayout(layout);
    if (log) logWorkspaceLine(log);
  };

  return {
    layout: loadWorkspaceLayout(),
    openOrFocusDocument: (document, groupId) => dispatch({ type: 'workspace/openOrFocusDocument', document, groupId }),
    activateDocument: (groupId, documentId) => dispatch({ type: 'workspace/activateDocument', groupId, documentId }),
    updateDocumentTitle: (documentId, title) => dispatch({ type: 'workspace/updateDocumentTitle', documentId, title }),
    updateDocumentRoute: (documentId, route) => dispatch({ type: 'workspace/updateDocumentRoute', documentId, route }),
    setActiveGroup: (groupId) => dispatch({ type: 'workspace/setActiveGroup', groupId }),
    splitGroup: (groupId, direction) => dispatch({ type: 'workspace/splitGroup', groupId, direction }),
    closeDocument: (groupId, documentId) => dispatch({ type: 'workspace/closeDocument', groupId, documentId }),
    closeGroup: (groupId) => dispatch({ type: 'workspace/closeGroup', groupId }),
    resetWorkspace: () => dispatch({ type: 'workspace/resetWorkspace' }),
    moveDocumentToGroup: (documentId, fromGroupId, toGroupId) =>
      dispatch({ type: 'workspace/moveDocumentToGroup', documentId, fromGroupId, toGroupId }),
    updateSplitSizes: (splitId, sizes) => dispatch({ type: 'workspace/updateSplitSizes', splitId, sizes }),
  };
});

/** Puts the store back to `layout` (default: a fresh default layout) without saving or logging. */
export function resetWorkspaceStoreForTests(layout: WorkspaceLayout = createDefaultLayout()): void {
  useWorkspaceStore.setState({ layout });
}
