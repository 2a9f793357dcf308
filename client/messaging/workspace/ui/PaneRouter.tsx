// A router of its own for each pane: the pane's screen sees the document's
// location, and its links and navigation go to the pane's handler instead of
// the browser. The page's router is hidden from the pane (a router inside a
// router is refused, and the page's matched routes must not prefix the pane's).
import { useMemo, type ReactNode } from 'react';
import {
  Router,
  UNSAFE_LocationContext as LocationContext,
  UNSAFE_RouteContext as RouteContext,
  createPath,
  type Navigator,
  type To,
} from 'react-router-dom';

export interface PaneNavigation {
  /** A link or `navigate(to)` inside the pane; `replace` when it replaces the entry. */
  navigate(route: string, replace: boolean): void;
  /** Back and forward. */
  go(delta: number): void;
}

/** Path, query and hash of a navigation target, resolved the way the pane's router hands them over. */
export function routeOfTarget(to: To): string {
  return typeof to === 'string' ? to : createPath(to);
}

function paneNavigator(navigation: PaneNavigation): Navigator {
  return {
    createHref: (to) => routeOfTarget(to),
    encodeLocation: (to) => {
      const url = new URL(routeOfTarget(to), 'http://pane.invalid');
      return { pathname: url.pathname, search: url.search, hash: url.hash };
    },
    go: (delta) => navigation.go(delta),
    push: (to) => navigation.navigate(routeOfTarget(to), false),
    replace: (to) => navigation.navigate(routeOfTarget(to), true),
  };
}

const NO_ROUTE_MATCHES = { outlet: null, matches: [], isDataRoute: false };

/** Renders `children` at `route` (path and query) with `navigation` handling every move. */
export function PaneRouter({
  route,
  navigation,
  children,
}: {
  route: string;
  navigation: PaneNavigation;
  children: ReactNode;
}) {
  const navigator = useMemo(() => paneNavigator(navigation), [navigation]);
  return (
    <LocationContext.Provider value={null as never}>
      <RouteContext.Provider value={NO_ROUTE_MATCHES}>
        <Router location={route} navigator={navigator}>
          {children}
        </Router>
      </RouteContext.Provider>
    </LocationContext.Provider>
  );
}
