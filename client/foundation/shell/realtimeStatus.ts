import type { SocketStatus as BadgeStatus } from '../chrome';
import { useRealtimeStatusStore, type SocketStatus } from '../realtime/connectionStatus';

/** How the badge words a connection state: no session or given-up retries read as "disconnected". */
export function badgeSocketStatus(status: SocketStatus): BadgeStatus {
  switch (status) {
    case 'connected':
    case 'connecting':
    case 'reconnecting':
      return status;
    case 'idle':
    case 'disconnected':
    case 'exhausted':
      return 'disconnected';
  }
}

/**
 * The realtime connection's state for the title bar's badge. Read from the
 * status the connection publishes, so it works wherever the title bar
 * renders, inside a `SocketProvider` or not.
 */
export function useRealtimeBadgeStatus(): { socketStatus: BadgeStatus; reconnectAttempt: number } {
  const socketStatus = useRealtimeStatusStore((state) => badgeSocketStatus(state.socketStatus));
  const reconnectAttempt = useRealtimeStatusStore((state) => state.reconnectAttempt);
  return { socketStatus, reconnectAttempt };
}
