// Drives the media session from the call the view holds: the offering side
// starts it once the other user has joined the call, the session's phase is
// mirrored into the store, and a finished call takes its media down.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useCallSessionManager } from '../media';
import { useCallStore, type CallSession } from '../store/callStore';
import { callStateForPhase, isOfferSide } from './callViewRules';

export interface MediaDriverInput {
  call: CallSession | null;
  selfId: string | null;
  otherId: string | null;
  isConnected: boolean;
}

export interface MediaDriver {
  /** Whether the other user has joined the call. */
  peerJoined: boolean;
  mediaError: string | null;
  setMediaError(error: string | null): void;
  /** "Retry connection" / "Enable camera/mic": offer from this side whatever the order. */
  startFromHere(): void;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function useMediaDriver({ call, selfId, otherId, isConnected }: MediaDriverInput): MediaDriver {
  const { session, initiateCall, resetSession } = useCallSessionManager();
  const participants = useCallStore((state) => state.participants);
  const storeState = useCallStore((state) => state.state);
  const [mediaError, setMediaError] = useState<string | null>(null);
  // The call this side has offered in, and the call whose offer waits for the other user.
  const offeredIn = useRef<string | null>(null);
  const startWhenJoined = useRef<string | null>(null);

  const peerJoined = otherId !== null && participants.includes(otherId);
  const callId = call?.id ?? null;
  const chatId = call?.chatId ?? null;

  const offer = useCallback(
    (id: string, chat: string, remoteUserId: string) => {
      offeredIn.current = id;
      startWhenJoined.current = null;
      setMediaError(null);
      initiateCall(id, chat, remoteUserId).catch((error: unknown) => setMediaError(failureText(error)));
    },
    [initiateCall],
  );

  // An offer sent before the other user joined would only run into the dial timeout.
  useEffect(() => {
    if (!callId || !chatId || !otherId || !selfId) return;
    if (!peerJoined) {
      // Once the other user left, a later join is a new attempt.
      if (offeredIn.current === callId) offeredIn.current = null;
      return;
    }
    if (!isConnected || offeredIn.current === callId) return;
    if (isOfferSide(selfId, otherId) || startWhenJoined.current === callId) offer(callId, chatId, otherId);
  }, [callId, chatId, otherId, selfId, peerJoined, isConnected, offer]);

  const startFromHere = useCallback(() => {
    if (!callId || !chatId || !otherId) return;
    if (peerJoined) offer(callId, chatId, otherId);
    else {
      offeredIn.current = null;
      startWhenJoined.current = callId;
    }
  }, [callId, chatId, otherId, peerJoined, offer]);

  const phase = session?.phase ?? null;
  useEffect(() => {
    if (phase) useCallStore.getState().setState(callStateForPhase(phase));
  }, [phase]);

  useEffect(() => {
    if (storeState === 'ended' || storeState === 'failed') resetSession();
  }, [storeState, resetSession]);

  const hasSession = session !== null;
  useEffect(() => {
    if (hasSession && !callId) resetSession();
  }, [hasSession, callId, resetSession]);

  return { peerJoined, mediaError, setMediaError, startFromHere };
}
