import clsx from 'clsx';

export type SocketStatus = 'connected' | 'connecting' | 'reconnecting' | 'disconnected';

export interface DesktopConnectionStatusProps {
  /** Whether the service answers its health check. */
  reachable: boolean;
  socketStatus: SocketStatus;
  reconnectAttempt: number;
  className?: string;
}

export type ConnectionTone = 'online' | 'pending' | 'down';

export interface ConnectionBadge {
  label: string;
  tone: ConnectionTone;
}

/** What the badge shows: the service's reachability first, then the socket. */
export function connectionBadge({
  reachable,
  socketStatus,
  reconnectAttempt,
}: Pick<DesktopConnectionStatusProps, 'reachable' | 'socketStatus' | 'reconnectAttempt'>): ConnectionBadge {
  if (!reachable) return { label: 'Server down', tone: 'down' };
  if (socketStatus === 'connected') return { label: 'Online', tone: 'online' };
  if (reconnectAttempt > 0) return { label: `Reconnecting… #${reconnectAttempt}`, tone: 'pending' };
  if (socketStatus === 'connecting') return { label: 'Connecting…', tone: 'pending' };
  return { label: 'Reconnecting…', tone: 'pending' };
}

const TONE_CLASSES: Record<ConnectionTone, { badge: string; dot: string }> = {
  online: { badge: 'bg-green-50 text-green-700 dark:bg-green-900/30 dark:text-green-300', dot: 'bg-green-500' },
  pending: {
    badge: 'bg-amber-50 text-amber-700 dark:bg-amber-900/30 dark:text-amber-300',
    dot: 'bg-amber-500 animate-pulse',
  },
  down: { badge: 'bg-red-50 text-red-700 dark:bg-red-900/30 dark:text-red-300', dot: 'bg-red-500' },
};

/** The connection badge of the desktop title bar. */
export function DesktopConnectionStatus({ className, ...state }: DesktopConnectionStatusProps) {
  const { label, tone } = connectionBadge(state);
  const classes = TONE_CLASSES[tone];
  return (
    <span
      role="status"
      title={label}
      data-tone={tone}
      className={clsx(
        'inline-flex items-center gap-1.5 whitespace-nowrap rounded-full px-2 py-0.5 text-[11px] font-medium',
        classes.badge,
        className,
      )}
    >
      <span aria-hidden className={clsx('h-1.5 w-1.5 rounded-full', classes.dot)} />
      {label}
    </span>
  );
}
