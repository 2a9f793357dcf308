// The application root, once per page. Order of work: the window frame, the
// error boundary and the router; session restoration; page-level desktop
// behaviour; route logging; the signed-in effects; then toasts and routes.
// The query cache comes with the layouts (see AppRoutes), so the sign-in
// screen loads without it.
import { Suspense, useEffect, type ReactNode } from 'react';
import { BrowserRouter } from 'react-router-dom';
import { useServiceHealthMonitor } from '../http';
import { SessionRestoration } from '../session';
import { ToastStack } from '../toast';
import { AppErrorBoundary } from './AppErrorBoundary';
import { AppRoutes } from './AppRoutes';
import { PageLoading } from './PageLoading';
import { usePageBehaviour, useRouteChangeLog, useSignedInRootEffects } from './useRootEffects';
import { WindowFrame } from './WindowFrame';

/** Marks the document once the first screen has rendered (start-up probes wait for it). */
function ReadyMark() {
  useEffect(() => {
    document.documentElement.dataset.ready = 'true';
  }, []);
  return null;
}

// The route log and the tray mark follow the address and the unread counters:
// as leaves of their own, a change of either redraws nothing else (opening an
// unread chat clears its counter while the chat is being drawn).
function RouteChangeLog() {
  useRouteChangeLog();
  return null;
}

function SignedInRootEffects() {
  useSignedInRootEffects();
  return null;
}

function ReadyApp() {
  usePageBehaviour();
  useServiceHealthMonitor();
  return (
    <>
      <RouteChangeLog />
      <SignedInRootEffects />
      <ToastStack />
      <Suspense fallback={<PageLoading />}>
        <AppRoutes />
        <ReadyMark />
      </Suspense>
    </>
  );
}

/**
 * The window frame and the error boundary around the page. The frame is
 * outside the boundary, so that a page that failed to render can still be
 * moved and closed on the desktop.
 */
export function AppFrame({ children }: { children: ReactNode }) {
  return (
    <WindowFrame>
      <AppErrorBoundary>{children}</AppErrorBoundary>
    </WindowFrame>
  );
}

export function App() {
  return (
    <AppFrame>
      <BrowserRouter>
        <SessionRestoration>
          <ReadyApp />
        </SessionRestoration>
      </BrowserRouter>
    </AppFrame>
  );
}
