import type { ReactNode } from 'react';
import { Navigate, Outlet, Route, Routes, useLocation, useParams } from 'react-router-dom';
import { useRuntime } from '../runtime';
import { ProtectedGate, selectIsSignedIn, useAuthStore } from '../session';
import { NavigationShell, NotFoundPage, PublicLayout, QueryCacheProvider } from './lazyScreens';
import {
  DETACHED_PATH,
  leafRedirect,
  notFoundEntry,
  routeTable,
  type RouteAccess,
  type RouteEntry,
  type RouteScreen,
} from './routeTable';
import { RouteScreenView } from './ScreenRoutes';
import { SignedInProviders } from './SignedInProviders';

const Screen = RouteScreenView;

function PublicFrame({ children }: { children?: ReactNode }) {
  return (
    <QueryCacheProvider>
      <PublicLayout>{children ?? <Outlet />}</PublicLayout>
    </QueryCacheProvider>
  );
}

/** The gate, the signed-in runtimes, then the shell (or the bare detached window page). */
function ProtectedFrame({ children }: { children?: ReactNode }) {
  const { pathname } = useLocation();
  const content = children ?? <Outlet />;
  return (
    <ProtectedGate>
      <QueryCacheProvider>
        <SignedInProviders scope="full">
          {pathname === DETACHED_PATH ? content : <NavigationShell>{content}</NavigationShell>}
        </SignedInProviders>
      </QueryCacheProvider>
    </ProtectedGate>
  );
}

/** Signed in: the shell; otherwise the public layout. Never redirects. */
function AdaptiveFrame({ children }: { children?: ReactNode }) {
  const signedIn = useAuthStore(selectIsSignedIn);
  const content = children ?? <Outlet />;
  return (
    <QueryCacheProvider>
      {signedIn ? (
        <SignedInProviders scope="adaptive">
          <NavigationShell>{content}</NavigationShell>
        </SignedInProviders>
      ) : (
        <PublicLayout>{content}</PublicLayout>
      )}
    </QueryCacheProvider>
  );
}

function Frame({ access, children }: { access: RouteAccess; children: ReactNode }) {
  switch (access) {
    case 'public':
    case 'redirect':
      return <PublicFrame>{children}</PublicFrame>;
    case 'protected':
      return <ProtectedFrame>{children}</ProtectedFrame>;
    case 'adaptive':
      return <AdaptiveFrame>{children}</AdaptiveFrame>;
    case 'guest-only':
      // The sign-in screen sends signed-in visitors on by itself.
      return <>{children}</>;
  }
}

/** A route with a redirect of its own: decided before any layout is drawn. */
function RedirectingRoute({ entry }: { entry: RouteEntry }) {
  const params = useParams();
  const { search } = useLocation();
  const signedIn = useAuthStore(selectIsSignedIn);
  const { isWeb } = useRuntime();
  const to = leafRedirect(entry, { signedIn, native: !isWeb }, search, params);
  if (to !== null) return <Navigate replace to={to} />;
  return entry.screen ? (
    <Frame access={entry.access}>
      <Screen screen={entry.screen} />
    </Frame>
  ) : null;
}

const hasOwnRedirect = (entry: RouteEntry) => entry.access === 'redirect' || entry.special !== undefined;

function leafRoutes(access: RouteAccess) {
  return routeTable
    .filter((entry) => entry.access === access && !hasOwnRedirect(entry) && entry.screen)
    .map((entry) => (
      <Route key={entry.path} path={entry.path} element={<Screen screen={entry.screen as RouteScreen} />} />
    ));
}

/** The route table as routes: one layout route per access kind. */
export function AppRoutes() {
  return (
    <Routes>
      {routeTable.filter(hasOwnRedirect).map((entry) => (
        <Route key={entry.path} path={entry.path} element={<RedirectingRoute entry={entry} />} />
      ))}
      {leafRoutes('guest-only')}
      <Route element={<PublicFrame />}>
        {leafRoutes('public')}
        <Route path={notFoundEntry.path} element={<NotFoundPage />} />
      </Route>
      <Route element={<ProtectedFrame />}>{leafRoutes('protected')}</Route>
      <Route element={<AdaptiveFrame />}>{leafRoutes('adaptive')}</Route>
    </Routes>
  );
}
