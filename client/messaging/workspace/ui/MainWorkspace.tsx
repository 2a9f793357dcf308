// The desktop main window's content area: registered document routes are
// shown in the workspace of panes and tabs, every other route shows its
// screen alone. Only this window saves the two layouts; it also runs the
// host's pane smoke check once per start.
import { useEffect, type ReactNode } from 'react';
import { useLocation } from 'react-router-dom';
import { useChatPaneLayoutStore, enableChatPaneLayoutPersistence } from '../chatPaneLayoutStore';
import { isDocumentRoute } from '../documentRegistry';
import { runPaneSmokeCheck } from '../paneSmoke';
import { enableWorkspacePersistence } from '../workspaceStore';
import { useWorkspaceRouteSync } from './useWorkspaceRouteSync';
import { WorkspaceView } from './WorkspaceView';

let mainWindowStarted = false;

/** Once per page: this is the main window, which owns the stored layouts. */
function startMainWindow(): void {
  if (mainWindowStarted) return;
  mainWindowStarted = true;
  enableWorkspacePersistence(true);
  enableChatPaneLayoutPersistence(true);
  useChatPaneLayoutStore.getState().initializeFromLegacyLayout();
  void runPaneSmokeCheck();
}

function SyncedWorkspace() {
  useWorkspaceRouteSync();
  return <WorkspaceView />;
}

export function MainWorkspace({ children }: { children: ReactNode }) {
  const { pathname, search } = useLocation();
  useEffect(startMainWindow, []);
  return isDocumentRoute(pathname + search) ? <SyncedWorkspace /> : <>{children}</>;
}
