// How a detached window moves: a link to another registered document
// re-targets the window itself ("/desktop/detached" with the new route);
// anything else goes to the window's own history.
import { detachedWindowAddress } from '../detachedRoute';
import { isDocumentRoute, routePathAndQuery } from '../documentRegistry';
import type { PaneNavigation } from './PaneRouter';

export function detachedPaneNavigation(
  navigate: (to: string, replace: boolean) => void,
  go: (delta: number) => void,
): PaneNavigation {
  return {
    navigate(route, replace) {
      navigate(isDocumentRoute(route) ? detachedWindowAddress(routePathAndQuery(route)) : route, replace);
    },
    go,
  };
}
