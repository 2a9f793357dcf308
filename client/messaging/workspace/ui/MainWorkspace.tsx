// The desktop main window's content area: registered document routes are
// shown in the workspace of panes and tabs, every other route shows its
// screen alone. Only this window saves the two layouts; it also runs the
// host's pane smoke check once per start.
import type { ReactNode } from 'react';
import { useLocation } from 'react-router-dom';
import { useAuthStore } from '../../../foundation/session';
import { useChatStore } from '../../chats/chatStore';
import { useChatPaneLayoutStore, enableChatPaneLayoutPersistence } from '../chatPaneLayoutStore';
import { isDocumentRoute } from '../documentRegistry';
import { runPaneSmokeCheck } from '../paneSmoke';
import { enableWorkspacePersistence } from '../workspaceStore';
import { useWorkspaceRouteSync } from './useWorkspaceRouteSync';
import { WorkspaceView } from './WorkspaceView';

let mainWindowStarted = false;

/**
 * Once per page, before the workspace first draws: this is the main window,
 * which owns the stored layouts (so the first document opened is saved too).
 */
export function startMainWindow(): void {
  if (mainWindowStarted) return;
  mainWindowStarted = true;
  enableWorkspacePersistence(true);
  enableChatPaneLayoutPersistence(true);
  useChatPaneLayoutStore.getState().initializeFromLegacyLayout();
  // The two-pane layout keeps only chats the user still has: synced after each completed load of the list.
  useChatStore.subscribe((state, previous) => {
    if (previous.loading && !state.loading && state.error === null) {
      useChatPaneLayoutStore.getState().syncChats(state.chats, useAuthStore.getState().user?.id);
    }
  });
  void runPaneSmokeCheck();
}

function SyncedWorkspace() {
  useWorkspaceRouteSync();
  return <WorkspaceView />;
}

export function MainWorkspace({ children }: { children: ReactNode }) {
  const { pathname, search } = useLocation();
  return isDocumentRoute(pathname + search) ? <SyncedWorkspace /> : <>{children}</>;
}
