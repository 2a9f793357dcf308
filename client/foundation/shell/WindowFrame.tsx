// The desktop window has no system frame, so every page of it, whatever its
// layout (public, sign-in, signed in, error and not-found pages, the error
// boundary's page, the loading pages), sits below the app's own title bar,
// which moves, maximises and closes the window. Pages size themselves with
// the heights of `chrome/windowSize`, which leave the bar out. In the web
// runtime nothing is added.
import type { CSSProperties, ReactNode } from 'react';
import {
  DesktopConnectionStatus,
  DesktopTitleBar,
  TITLE_BAR_HEIGHT,
  TITLE_BAR_HEIGHT_PROPERTY,
  useTitleBarContent,
} from '../chrome';
import { useServiceHealthStore } from '../http';
import { useRuntime } from '../runtime';
import { selectIsSignedIn, useAuthStore } from '../session';
import { useRealtimeBadgeStatus } from './realtimeStatus';

function ConnectionBadge() {
  const reachable = useServiceHealthStore((s) => s.isOnline);
  const { socketStatus, reconnectAttempt } = useRealtimeBadgeStatus();
  return (
    <DesktopConnectionStatus reachable={reachable} socketStatus={socketStatus} reconnectAttempt={reconnectAttempt} />
  );
}

const FRAME_STYLE = { [TITLE_BAR_HEIGHT_PROPERTY]: TITLE_BAR_HEIGHT } as CSSProperties;

/** The title bar (with the connection badge while signed in) above `children`, in the desktop runtime. */
export function WindowFrame({ children }: { children: ReactNode }) {
  const { isDesktop } = useRuntime();
  const signedIn = useAuthStore(selectIsSignedIn);
  const { title, actions } = useTitleBarContent();
  if (!isDesktop) return <>{children}</>;
  return (
    <div style={FRAME_STYLE}>
      <DesktopTitleBar
        className="sticky top-0 z-50"
        title={title}
        actions={actions}
        connectionBadge={signedIn ? <ConnectionBadge /> : undefined}
      />
      {children}
    </div>
  );
}
