// Hosts the one `CallSessionManager` of the signed-in layout and redraws its
// readers whenever the media session record changes.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { useCallStore } from '../store/callStore';
import { browserMediaDeps } from './browserMedia';
import { CallSessionManager, type CallSessionDeps } from './callSessionManager';
import type { MediaSession } from './mediaSession';

/** What the provider needs of the realtime socket. */
export interface CallSignalSocket {
  emit(event: string, ...args: unknown[]): unknown;
}

export type CallSessionManagerValue = Pick<
  CallSessionManager,
  | 'initiateCall'
  | 'answerCall'
  | 'handleOffer'
  | 'handleAnswer'
  | 'handleIceCandidate'
  | 'endCall'
  | 'resetSession'
  | 'setLocalAudioEnabled'
  | 'setLocalVideoEnabled'
  | 'enumerateMediaDevices'
  | 'setPreferredVideoInput'
  | 'setPreferredAudioInput'
  | 'setVideoInputDevice'
  | 'setAudioInputDevice'
  | 'syncSessionUi'
  | 'subscribe'
  | 'getSession'
> & { session: Readonly<MediaSession> | null };

const CallSessionManagerContext = createContext<CallSessionManagerValue | null>(null);

export function useCallSessionManager(): CallSessionManagerValue {
  const value = useContext(CallSessionManagerContext);
  if (!value) throw new Error('useCallSessionManager must be used within CallSessionManagerProvider');
  return value;
}

const UNKNOWN_USER = 'UNKNOWN_USER';

/** The store ends the call whose media reached the time limit, as a hang-up would. */
function endStoreCallForLimit(callId: string, reason: string): void {
  const store = useCallStore.getState();
  if (store.currentCall?.id !== callId) return;
  store.endCurrentCall(reason).catch((error: unknown) => {
    console.warn('Failed to end call after its time limit:', error);
  });
}

type Props = {
  socket: CallSignalSocket | null;
  userId?: string | null;
  children: ReactNode;
  /** Replaces the page's media APIs (tests, previews). */
  deps?: Partial<CallSessionDeps>;
};

export function CallSessionManagerProvider({ socket, userId, children, deps }: Props) {
  const localUserId = userId || UNKNOWN_USER;
  const [manager] = useState(
    () =>
      new CallSessionManager({
        ...browserMediaDeps,
        emit: () => undefined,
        localUserId,
        endCallForLimit: endStoreCallForLimit,
        ...deps,
      }),
  );

  useEffect(() => {
    manager.updateDeps({ emit: (event, payload) => void socket?.emit(event, payload), localUserId });
  }, [manager, socket, localUserId]);

  useEffect(() => () => manager.dispose(), [manager]);

  // The call view takes the media down when the call ends while it is open;
  // this covers the ends it does not see (surface hidden, floating card).
  useEffect(
    () =>
      useCallStore.subscribe((state, previous) => {
        const session = manager.getSession();
        if (!session) return;
        const ended = state.state === 'ended' && previous.state !== 'ended';
        const replaced = state.currentCall?.id !== previous.currentCall?.id && state.currentCall?.id !== session.callId;
        if (ended || replaced) manager.resetSession();
      }),
    [manager],
  );

  const session = useSyncExternalStore(manager.subscribe, manager.getSession);
  const value = useMemo<CallSessionManagerValue>(
    () => ({
      session,
      initiateCall: manager.initiateCall,
      answerCall: manager.answerCall,
      handleOffer: manager.handleOffer,
      handleAnswer: manager.handleAnswer,
      handleIceCandidate: manager.handleIceCandidate,
      endCall: manager.endCall,
      resetSession: manager.resetSession,
      setLocalAudioEnabled: manager.setLocalAudioEnabled,
      setLocalVideoEnabled: manager.setLocalVideoEnabled,
      enumerateMediaDevices: manager.enumerateMediaDevices,
      setPreferredVideoInput: manager.setPreferredVideoInput,
      setPreferredAudioInput: manager.setPreferredAudioInput,
      setVideoInputDevice: manager.setVideoInputDevice,
      setAudioInputDevice: manager.setAudioInputDevice,
      syncSessionUi: manager.syncSessionUi,
      subscribe: manager.subscribe,
      getSession: manager.getSession,
    }),
    [manager, session],
  );

  return <CallSessionManagerContext.Provider value={value}>{children}</CallSessionManagerContext.Provider>;
}
