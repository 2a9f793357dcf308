// The screen of each route-table entry, and the signed-in screens as bare
// routes: the desktop workspace draws a document by rendering these at the
// document's own location, without any layout around them.
import { Route, Routes } from 'react-router-dom';
import { AuthScreen, CallLauncher, NotFoundPage, SectionUnavailable, ServerErrorPage } from './lazyScreens';
import { routeTable, type RouteEntry, type RouteScreen } from './routeTable';
import { RegisteredScreen } from './screenRegistry';

export function RouteScreenView({ screen }: { screen: RouteScreen }) {
  switch (screen.kind) {
    case 'section':
      return <SectionUnavailable title={screen.title} />;
    case 'registered':
      return (
        <RegisteredScreen id={screen.id} fallback={screen.fallback === 'callLauncher' ? CallLauncher : NotFoundPage} />
      );
    case 'auth':
      return <AuthScreen />;
    case 'notFound':
      return <NotFoundPage />;
    case 'serverError':
      return <ServerErrorPage />;
  }
}

const signedInScreens = routeTable.filter(
  (entry): entry is RouteEntry & { screen: RouteScreen } =>
    (entry.access === 'protected' || entry.access === 'adaptive') && entry.special === undefined && !!entry.screen,
);

/** Every signed-in screen at its path, matched against the surrounding router's location. */
export function SignedInScreenRoutes() {
  return (
    <Routes>
      {signedInScreens.map((entry) => (
        <Route key={entry.path} path={entry.path} element={<RouteScreenView screen={entry.screen} />} />
      ))}
      <Route path="*" element={<NotFoundPage />} />
    </Routes>
  );
}
