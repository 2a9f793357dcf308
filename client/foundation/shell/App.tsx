// The application root, once per page. Order of work: the router and the
// error boundary; session restoration; page-level desktop behaviour; route
// logging; the signed-in effects; then toasts and routes. The query cache
// comes with the layouts (see AppRoutes), so the sign-in screen loads
// without it.
import { Suspense, useEffect } from 'react';
import { BrowserRouter } from 'react-router-dom';
import { useServiceHealthMonitor } from '../http';
import { SessionRestoration } from '../session';
import { ToastStack } from '../toast';
import { AppErrorBoundary } from './AppErrorBoundary';
import { AppRoutes } from './AppRoutes';
import { PageLoading } from './PageLoading';
import { usePageBehaviour, useRouteChangeLog, useSignedInRootEffects } from './useRootEffects';

/** Marks the document once the first screen has rendered (start-up probes wait for it). */
function ReadyMark() {
  useEffect(() => {
    document.documentElement.dataset.ready = 'true';
  }, []);
  return null;
}

function ReadyApp() {
  usePageBehaviour();
  useRouteChangeLog();
  useSignedInRootEffects();
  useServiceHealthMonitor();
  return (
    <>
      <ToastStack />
      <Suspense fallback={<PageLoading />}>
        <AppRoutes />
        <ReadyMark />
      </Suspense>
    </>
  );
}

export function App() {
  return (
    <AppErrorBoundary>
      <BrowserRouter>
        <SessionRestoration>
          <ReadyApp />
        </SessionRestoration>
      </BrowserRouter>
    </AppErrorBoundary>
  );
}
