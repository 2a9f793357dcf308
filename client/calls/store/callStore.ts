// `CallStore`: the call the user is in or being rung for, its participants and
// mute flags, and how the call surface shows it. The call runtime writes it
// from realtime events, the call view from the user's actions and the media
// session's phase.
import { create } from 'zustand';
import { ServiceRefusal, type ApiEnvelope } from '../../foundation/http';
import {
  createOrGetChatCallSession,
  endCallSession,
  getActiveCallForChat,
  issueJoinToken,
  type EndCallSource,
} from '../api/callApi';
import { impliedCallState, normaliseParticipants, sameParticipants, type CallState } from './callState';
import { storeErrorText } from './storeError';

export { impliedCallState, isActiveCallState, normaliseParticipants, type CallState } from './callState';

/** A call session as the service sends it; fields beyond `id` and `chatId` are kept untouched. */
export interface CallSession {
  id: string;
  chatId: string;
  [field: string]: unknown;
}

export type CallSurfaceMode = 'hidden' | 'fullscreen' | 'floating';

export interface PeerMediaState {
  audioMuted: boolean;
  videoMuted: boolean;
}

export interface CallStoreState {
  currentCall: CallSession | null;
  /** Opaque: stored as the join-token request answered it. */
  joinToken: unknown;
  participants: string[];
  surfaceMode: CallSurfaceMode;
  surfaceChatId: string | null;
  peerMediaStates: Record<string, PeerMediaState>;
  audioMuted: boolean;
  videoMuted: boolean;
  state: CallState;
  loading: boolean;
  error: string | null;
}

export interface CallStoreActions {
  createOrJoinChatCall(chatId: string): Promise<CallSession>;
  loadActiveCallForChat(chatId: string): Promise<CallSession | null>;
  refreshJoinToken(callId: string): Promise<void>;
  /** Ends the current call on the service, then resets; `reason` is the console trail's source. */
  endCurrentCall(reason?: EndCallSource): Promise<void>;
  openCallSurface(chatId: string, mode?: CallSurfaceMode): void;
  setCallSurfaceMode(mode: CallSurfaceMode): void;
  closeCallSurface(): void;
  applyCallStarted(session: CallSession): void;
  applyCallEnded(session: CallSession): void;
  applyParticipantsSync(list: readonly unknown[]): void;
  applyParticipantJoined(list: readonly unknown[]): void;
  applyParticipantLeft(list: readonly unknown[]): void;
  applyPeerMediaState(userId: string, media: PeerMediaState): void;
  setAudioMuted(muted: boolean): void;
  setVideoMuted(muted: boolean): void;
  setState(state: CallState): void;
  /** The reset, back to "idle". */
  clear(): void;
}

export type CallStore = CallStoreState & CallStoreActions;

export const CALL_STORE_FAILURES = {
  start: 'Failed to start call session',
  loadActive: 'Failed to load active call',
  refreshToken: 'Failed to refresh call token',
  end: 'Failed to end call session',
} as const;

/** What a reset leaves behind; `loading` is the running request's to clear. */
function resetFields(state: CallState): Omit<CallStoreState, 'loading'> {
  return {
    currentCall: null,
    joinToken: null,
    participants: [],
    surfaceMode: 'hidden',
    surfaceChatId: null,
    peerMediaStates: {},
    audioMuted: false,
    videoMuted: false,
    state,
    error: null,
  };
}

export const initialCallState: CallStoreState = { ...resetFields('idle'), loading: false };

function isSession(value: unknown): value is CallSession {
  if (!value || typeof value !== 'object') return false;
  const { id, chatId } = value as Record<string, unknown>;
  return typeof id === 'string' && id !== '' && typeof chatId === 'string';
}

/** The envelope's payload; a refused answer fails with the service's text. */
function payloadOf<T>(body: ApiEnvelope<T> | undefined, failure: string): T | undefined {
  if (!body || body.success === false) throw new ServiceRefusal(body, failure);
  return body.data;
}

function sessionOf(body: ApiEnvelope<unknown> | undefined, failure: string): CallSession {
  const session = payloadOf(body, failure);
  if (!isSession(session)) throw new Error(failure);
  return session;
}

export const useCallStore = create<CallStore>()((set, get) => {
  /** Runs a store request: `loading` while it runs, the failure text in `error`, the failure rethrown. */
  async function request<T>(
    failure: string,
    run: () => Promise<T>,
    failedFields: Partial<CallStoreState> = {},
  ): Promise<T> {
    try {
      return await run();
    } catch (error) {
      set({ ...failedFields, loading: false, error: storeErrorText(error, failure) });
      throw error;
    }
  }

  function applyParticipants(list: readonly unknown[], pruneMedia: boolean): void {
    const participants = normaliseParticipants(list);
    const state = impliedCallState(participants);
    const current = get();
    const changed = !sameParticipants(current.participants, participants) || current.state !== state;
    let peerMediaStates = current.peerMediaStates;
    if (pruneMedia) {
      const kept = Object.entries(peerMediaStates).filter(([userId]) => participants.includes(userId));
      if (kept.length !== Object.keys(peerMediaStates).length) peerMediaStates = Object.fromEntries(kept);
    }
    if (changed) set({ participants, state, peerMediaStates });
    else if (peerMediaStates !== current.peerMediaStates) set({ peerMediaStates });
  }

  return {
    ...initialCallState,

    createOrJoinChatCall(chatId) {
      set({ loading: true, error: null, state: 'connecting' });
      return request(
        CALL_STORE_FAILURES.start,
        async () => {
          const session = sessionOf(await createOrGetChatCallSession(chatId), CALL_STORE_FAILURES.start);
          const joinToken = payloadOf(await issueJoinToken(session.id), CALL_STORE_FAILURES.start);
          set({
            currentCall: session,
            joinToken,
            participants: [],
            surfaceChatId: session.chatId,
            state: 'ringing',
            loading: false,
          });
          return session;
        },
        { state: 'failed' },
      );
    },

    loadActiveCallForChat(chatId) {
      set({ loading: true, error: null });
      return request(CALL_STORE_FAILURES.loadActive, async () => {
        const running = payloadOf(await getActiveCallForChat(chatId), CALL_STORE_FAILURES.loadActive);
        if (isSession(running)) {
          set({
            currentCall: running,
            participants: [],
            surfaceChatId: running.chatId,
            state: 'ringing',
            loading: false,
          });
          return running;
        }
        const { currentCall } = get();
        if (currentCall && currentCall.chatId !== chatId) {
          // The user's call lives in another chat; this chat having none changes nothing.
          set({ loading: false });
        } else {
          set({
            currentCall: null,
            joinToken: null,
            participants: [],
            peerMediaStates: {},
            state: 'idle',
            loading: false,
          });
        }
        return null;
      });
    },

    refreshJoinToken(callId) {
      set({ loading: true, error: null });
      return request(CALL_STORE_FAILURES.refreshToken, async () => {
        const joinToken = payloadOf(await issueJoinToken(callId), CALL_STORE_FAILURES.refreshToken);
        set({ joinToken, loading: false });
      });
    },

    async endCurrentCall(reason) {
      const { currentCall } = get();
      if (!currentCall) {
        set(resetFields('ended'));
        return;
      }
      set({ loading: true, error: null });
      await request(CALL_STORE_FAILURES.end, async () => {
        payloadOf(
          await endCallSession(currentCall.id, reason ?? 'call_store_end_current_call'),
          CALL_STORE_FAILURES.end,
        );
        set({ ...resetFields('ended'), loading: false });
      });
    },

    openCallSurface(chatId, mode = 'fullscreen') {
      set({ surfaceMode: mode === 'hidden' ? 'fullscreen' : mode, surfaceChatId: chatId });
    },

    setCallSurfaceMode(mode) {
      if (mode === 'hidden') {
        set({ surfaceMode: 'hidden', surfaceChatId: null });
        return;
      }
      const { surfaceChatId, currentCall } = get();
      set({ surfaceMode: mode, surfaceChatId: surfaceChatId ?? currentCall?.chatId ?? null });
    },

    closeCallSurface() {
      set({ surfaceMode: 'hidden', surfaceChatId: null });
    },

    applyCallStarted(session) {
      set({ currentCall: session, surfaceChatId: session.chatId, state: 'ringing', error: null });
    },

    applyCallEnded(session) {
      const { currentCall } = get();
      if (currentCall && currentCall.id !== session.id) return;
      set({ ...resetFields('ended'), currentCall: session });
    },

    applyParticipantsSync: (list) => applyParticipants(list, false),
    applyParticipantJoined: (list) => applyParticipants(list, false),
    applyParticipantLeft: (list) => applyParticipants(list, true),

    applyPeerMediaState(userId, { audioMuted, videoMuted }) {
      set((state) => ({ peerMediaStates: { ...state.peerMediaStates, [userId]: { audioMuted, videoMuted } } }));
    },

    setAudioMuted: (audioMuted) => set({ audioMuted }),
    setVideoMuted: (videoMuted) => set({ videoMuted }),

    setState(state) {
      if (get().state !== state) set({ state });
    },

    clear() {
      set(resetFields('idle'));
    },
  };
});
