import { lazy, Suspense, type ReactNode } from 'react';

// Fetched with the first signed-in page, so that the sign-in and public pages
// load without the socket client and the messaging stores.
const SocketProvider = lazy(() =>
  import('../../messaging/realtime/SocketProvider').then((m) => ({ default: m.SocketProvider })),
);
const HistoryRepairRuntime = lazy(() =>
  import('../../messaging/realtime/HistoryRepairRuntime').then((m) => ({ default: m.HistoryRepairRuntime })),
);

type Props = {
  /** `full` for protected pages; `adaptive` pages get only the first two runtimes. */
  scope: 'full' | 'adaptive';
  children: ReactNode;
};

/**
 * Where the signed-in runtimes wrap the screens, outermost first: the
 * realtime connection and the public-file runtime (both scopes), then the
 * chat-history repair runtime and the trust engine (full scope only).
 * The public-file runtime and the trust engine are not part of the client
 * yet; each joins here, in that order, when it lands.
 */
export function SignedInProviders({ scope, children }: Props) {
  return (
    <SocketProvider>
      {scope === 'full' && (
        // Renders nothing, so its loading keeps no screen waiting.
        <Suspense fallback={null}>
          <HistoryRepairRuntime />
        </Suspense>
      )}
      {children}
    </SocketProvider>
  );
}
