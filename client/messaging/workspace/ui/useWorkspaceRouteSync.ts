// The browser route and the workspace follow each other in the main window:
// a new route opens (or focuses) its document in the active pane, and a new
// active document replaces the browser route with its own.
import { useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { isDocumentRoute } from '../documentRegistry';
import { documentToOpen } from '../documentToOpen';
import { findGroup } from '../layoutSanitize';
import { useWorkspaceStore } from '../workspaceStore';
import type { WorkspaceDocument, WorkspaceLayout } from '../workspaceTypes';

/** The active document of the active pane, if any. */
export function activeDocumentOf(layout: WorkspaceLayout): WorkspaceDocument | null {
  const group = findGroup(layout, layout.activeGroupId);
  const id = group?.activeDocumentId;
  return id ? (layout.documents[id] ?? null) : null;
}

export function useWorkspaceRouteSync(): void {
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  const browserRoute = pathname + search;
  const browserRouteRef = useRef(browserRoute);
  browserRouteRef.current = browserRoute;
  // The route the second effect last asked the router for. The router may report it only after
  // the workspace moved on (a popped-out tab already closed, say): that report is the
  // workspace's own change coming back, not a route to open again.
  const requestedRouteRef = useRef<string | null>(null);

  useEffect(() => {
    const requested = requestedRouteRef.current;
    requestedRouteRef.current = null;
    if (browserRoute === requested) return;
    const store = useWorkspaceStore.getState();
    const document = documentToOpen(store.layout, browserRoute);
    if (!document) return;
    const active = activeDocumentOf(store.layout);
    if (active?.id === document.id && active.route === document.route) return;
    store.openOrFocusDocument(document);
  }, [browserRoute]);

  const activeRoute = useWorkspaceStore((state) => activeDocumentOf(state.layout)?.route ?? null);
  useEffect(() => {
    // Read afresh: the effect above may just have changed the active document in this commit.
    const route = activeDocumentOf(useWorkspaceStore.getState().layout)?.route ?? null;
    const current = browserRouteRef.current;
    if (route === null || route === current || !isDocumentRoute(current)) return;
    requestedRouteRef.current = route;
    void navigate(route, { replace: true });
  }, [activeRoute, navigate]);
}
