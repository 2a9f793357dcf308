import { useEffect, useRef } from 'react';
import { useLocation } from 'react-router-dom';
import { installLinkInterception, installPageSettings } from '../chrome';
import { logToHost, notificationAdapter, syncTrayUnread } from '../host';
import { useRuntime } from '../runtime';
import { selectIsSignedIn, trackPageView, useAuthStore } from '../session';
import { hasUnread, useNavCounters } from './navCounters';

/** Body class, viewport variables and (desktop) link interception, for the root's life. */
export function usePageBehaviour(): void {
  useEffect(() => {
    const uninstallPage = installPageSettings();
    const uninstallLinks = installLinkInterception();
    return () => {
      uninstallLinks();
      uninstallPage();
    };
  }, []);
}

/** One "route_change:" host line per path change; one page view per path or query change. */
export function useRouteChangeLog(): void {
  const { pathname, search } = useLocation();
  const query = useRef(search);
  query.current = search;

  useEffect(() => {
    void logToHost(`route_change:${pathname}${query.current}`, 'DEBUG');
  }, [pathname]);

  useEffect(() => {
    trackPageView(pathname, search);
  }, [pathname, search]);
}

function requestNotificationPermission(): void {
  notificationAdapter.requestPermission().catch((error: unknown) => {
    console.warn('[App] Notification permission request failed:', error);
  });
}

/**
 * Signed in: the desktop asks for notification permission at once; every
 * runtime also asks once on the first pointer or key press (a gesture lets
 * browsers show the prompt). The tray mark follows the unread counters while
 * signed in and is clear otherwise.
 */
export function useSignedInRootEffects(): void {
  const signedIn = useAuthStore(selectIsSignedIn);
  const { isDesktop } = useRuntime();
  const counters = useNavCounters();
  const unread = hasUnread(counters);

  useEffect(() => {
    if (!signedIn) return;
    if (isDesktop) {
      console.log('[App] Requesting notification permission for desktop platform');
      requestNotificationPermission();
    }
    const onFirstGesture = () => {
      window.removeEventListener('pointerdown', onFirstGesture);
      window.removeEventListener('keydown', onFirstGesture);
      requestNotificationPermission();
    };
    window.addEventListener('pointerdown', onFirstGesture);
    window.addEventListener('keydown', onFirstGesture);
    return () => {
      window.removeEventListener('pointerdown', onFirstGesture);
      window.removeEventListener('keydown', onFirstGesture);
    };
  }, [signedIn, isDesktop]);

  // Signed out, nothing counts as unread: signing out clears the mark.
  useEffect(() => {
    if (isDesktop) void syncTrayUnread(signedIn && unread);
  }, [signedIn, isDesktop, unread]);
}
