// What the page first drawn at an address is made of, so that its modules are
// fetched together at start-up, while the texts of the language load, rather
// than one after another as each render reaches them.
import { matchRoutes } from 'react-router';
import { prefetchShellModules, type ShellModuleName } from './lazyScreens';
import { notFoundEntry, routeTable, type RouteAccess, type RouteEntry, type RouteScreen } from './routeTable';
import { preloadScreen } from './screenRegistry';

export interface RouteModules {
  /** The shell's own modules: the frame of the route's access kind, then its screen. */
  shell: ShellModuleName[];
  /** A screen a subsystem registered, by id. */
  registeredScreen: string | null;
}

function frameModules(access: RouteAccess, signedIn: boolean): ShellModuleName[] {
  switch (access) {
    case 'public':
    case 'redirect':
      return ['QueryCacheProvider', 'PublicLayout'];
    case 'protected':
      return ['QueryCacheProvider', 'NavigationShell'];
    case 'adaptive':
      return ['QueryCacheProvider', signedIn ? 'NavigationShell' : 'PublicLayout'];
    case 'guest-only':
      return [];
  }
}

function screenModule(screen: RouteScreen): ShellModuleName | null {
  switch (screen.kind) {
    case 'section':
      return 'SectionUnavailable';
    case 'auth':
      return 'AuthScreen';
    case 'notFound':
      return 'NotFoundPage';
    case 'serverError':
      return 'ServerErrorPage';
    case 'registered':
      return null;
  }
}

/**
 * The modules the route table draws `pathname` with, matched and ranked as
 * the router does (an address no route takes is the not-found page). A route
 * that only redirects is drawn by the route it leads to: nothing is named.
 */
export function modulesForPath(pathname: string, signedIn: boolean): RouteModules {
  const entries: readonly RouteEntry[] = [...routeTable, notFoundEntry];
  const matched = matchRoutes(
    entries.map((entry, index) => ({ path: entry.path, id: String(index) })),
    pathname,
  );
  const entry = matched ? entries[Number(matched[matched.length - 1].route.id)] : notFoundEntry;
  if (!entry.screen) return { shell: [], registeredScreen: null };
  const screen = screenModule(entry.screen);
  return {
    shell: [...frameModules(entry.access, signedIn), ...(screen ? [screen] : [])],
    registeredScreen: entry.screen.kind === 'registered' ? entry.screen.id : null,
  };
}

/**
 * Fetches what the page at `pathname` is drawn with; settles once every
 * module has arrived or failed. Screens must be registered first.
 */
export function prefetchRoute(pathname: string, signedIn: boolean): Promise<void> {
  const { shell, registeredScreen } = modulesForPath(pathname, signedIn);
  return Promise.all([prefetchShellModules(shell), registeredScreen ? preloadScreen(registeredScreen) : null]).then(
    () => undefined,
  );
}
