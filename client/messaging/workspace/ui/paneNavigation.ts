// How a workspace pane moves: a registered document route opens (or
// focuses) that document in the pane; the browser follows only the active
// pane, and only the active pane goes back and forward.
import { documentToOpen } from '../documentToOpen';
import { useWorkspaceStore } from '../workspaceStore';
import type { PaneNavigation } from './PaneRouter';

export type BrowserNavigate = (to: string | number, replace?: boolean) => void;

const isActiveGroup = (groupId: string) => useWorkspaceStore.getState().layout.activeGroupId === groupId;

export function workspacePaneNavigation(groupId: string, navigateBrowser: BrowserNavigate): PaneNavigation {
  return {
    navigate(route, replace) {
      // Asked before the document opens: opening may make another pane active.
      const active = isActiveGroup(groupId);
      const store = useWorkspaceStore.getState();
      const document = documentToOpen(store.layout, route);
      if (document) store.openOrFocusDocument(document, groupId);
      if (active) navigateBrowser(route, replace);
    },
    go(delta) {
      if (isActiveGroup(groupId)) navigateBrowser(delta);
    },
  };
}
