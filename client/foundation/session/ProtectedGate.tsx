import type { ReactNode } from 'react';
import { Navigate, Outlet, useLocation } from 'react-router-dom';
import { loginUrlWithNext } from './authRoutes';
import { selectIsSignedIn, useAuthStore } from './authStore';
import { RestoringSession } from './SessionRestoration';

type Props = { children?: ReactNode };

/**
 * Gate of every signed-in route: "Restoring session..." until the stored
 * session has been read, the sign-in screen (with `next` back here) when not
 * signed in, else its children or the nested routes.
 */
export function ProtectedGate({ children }: Props) {
  const hasHydrated = useAuthStore((s) => s.hasHydrated);
  const signedIn = useAuthStore(selectIsSignedIn);
  const location = useLocation();
  if (!hasHydrated) return <RestoringSession />;
  if (!signedIn) return <Navigate replace to={loginUrlWithNext(location.pathname, location.search)} />;
  return children ?? <Outlet />;
}
