// The calls' signed-in runtime: the media session manager around the screens,
// and beside them the RTC signalling bridge, the call surface and the
// incoming-call overlay. The call runtime itself handles the session events
// and the prompt.
import type { ReactNode } from 'react';
import { useAuthStore } from '../../foundation/session';
import { CallSessionManagerProvider, CallSignallingBridge } from '../media';
import { messaging } from '../messagingLink';
import { CallSurfaces } from '../surfaces/CallSurfaces';
import { IncomingCallOverlay } from '../surfaces/IncomingCallOverlay';
import { useCallRuntime } from './useCallRuntime';
import { useNativeCallActions } from './useNativeCallActions';

export function CallRuntimeProvider({ children }: { children: ReactNode }) {
  const runtime = useCallRuntime();
  useNativeCallActions(runtime);
  const { socket } = messaging().useSocketContext();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  return (
    <CallSessionManagerProvider socket={socket} userId={userId}>
      {children}
      <CallSignallingBridge />
      <CallSurfaces />
      <IncomingCallOverlay />
    </CallSessionManagerProvider>
  );
}
