// The call runtime: handles the session events of the realtime connection,
// owns the incoming-call prompt (with its ring, countdown and timeout) and
// answers it. The React side (useCallRuntime) hands it the page's facts,
// always read fresh, and the operations it acts through.
import type { IncomingCallPrompt } from '../../messaging';
import type { RuntimeKind } from '../../foundation/runtime';
import type { ToastType } from '../../foundation/toast';
import type { EndCallSource } from '../api/callApi';
import {
  SESSION_EVENTS,
  type CallActorUser,
  type MediaStatePayload,
  type MissedCallPayload,
  type ParticipantsPayload,
  type SessionEndedPayload,
  type SessionStartedPayload,
} from '../callEvents';
import { isActiveCallState, type CallSession, type CallStore } from '../store/callStore';
import { lacksCallerNames, promptFor } from './callerIdentity';
import { createIncomingPrompt } from './incomingPrompt';
import type { NativeCallPresentation } from './mobileCallActions';

/** What the page looks like when an event arrives. */
export interface PageFacts {
  userId: string | null;
  pathname: string;
  selectedChatId: string | null;
  runtime: RuntimeKind;
}

export interface CallRuntimeDeps {
  store: () => CallStore;
  page: () => PageFacts;
  /** The caller's entry among the members of the call's chat, if the chats hold one. */
  chatMember(chatId: string, userId: string): CallActorUser | undefined;
  selectChat(chatId: string): void;
  emitMissed(payload: MissedCallPayload): void;
  /** The provider's prompt state: the prompt and its seconds left, or null. */
  showPrompt(prompt: IncomingCallPrompt | null, countdown: number): void;
  startRing(): () => void;
  fetchUser(userId: string): Promise<CallActorUser>;
  endCallSession(callId: string, source: EndCallSource): Promise<unknown>;
  toast(message: string, type: ToastType, durationMs: number): void;
  /** Translates a "calls.*" key. */
  t(key: string): string;
  native: NativeCallPresentation;
}

export interface CallRuntime {
  handleEvent(event: string, payload: unknown): void;
  /** Joins the prompted call (or the given one): the chat opens with the call full screen. */
  accept(prompt?: Pick<IncomingCallPrompt, 'callId' | 'chatId'>): Promise<void>;
  decline(target?: { callId: string }): Promise<void>;
  /** Shows a prompt raised from outside the events (a mobile "show" action). */
  raisePrompt(prompt: IncomingCallPrompt): void;
  dispose(): void;
}

export const OTHER_PARTY_ENDED_TEXT = 'Другой участник завершил звонок';

const isMobile = (runtime: RuntimeKind) => runtime === 'mobile-android' || runtime === 'mobile-ios';
const inChats = (pathname: string) => pathname === '/chats' || pathname.startsWith('/chats/');

function asRecord(payload: unknown): Record<string, unknown> {
  return payload && typeof payload === 'object' ? (payload as Record<string, unknown>) : {};
}

function sessionIn(payload: { session?: CallSession | null }): CallSession | null {
  const session = payload.session;
  return session && typeof session.id === 'string' && session.id !== '' ? session : null;
}

export function createCallRuntime(deps: CallRuntimeDeps): CallRuntime {
  // Sessions whose prompt is up, kept until answered: accepting a call while
  // another chat's call is going on takes the session only then.
  const promptedSessions = new Map<string, CallSession>();
  let disposed = false;

  const prompt = createIncomingPrompt({
    show: (current, countdown) => deps.showPrompt(current, countdown),
    startRing: () => deps.startRing(),
    onExpired(expired) {
      promptedSessions.delete(expired.callId);
      deps.emitMissed({ callId: expired.callId, chatId: expired.chatId });
      deps.toast(deps.t('calls.missedCall'), 'info', 4000);
    },
  });

  /** The store's current call is live in a chat other than `chatId`. */
  function busyElsewhere(chatId: string): boolean {
    const { currentCall, state } = deps.store();
    return currentCall !== null && currentCall.chatId !== chatId && isActiveCallState(state);
  }

  function refreshCallerNames(callId: string, actorUserId: string, member: CallActorUser | undefined): void {
    deps.fetchUser(actorUserId).then(
      (user) => {
        const shown = prompt.current();
        if (disposed || shown?.callId !== callId) return;
        prompt.raise(
          promptFor({
            callId,
            chatId: shown.chatId,
            actorUserId,
            actorUser: user,
            member,
            unknownCaller: deps.t('calls.unknownCaller'),
          }),
        );
      },
      (error: unknown) => console.warn('[Calls] Failed to load the caller:', error),
    );
  }

  function onSessionStarted(payload: SessionStartedPayload): void {
    const session = sessionIn(payload);
    if (!session) return;
    const chatId = session.chatId || payload.chatId || '';
    const actorUserId = payload.actorUserId || 'unknown';
    const page = deps.page();
    const fromSelf = page.userId !== null && actorUserId === page.userId;
    // Someone calling from another chat never replaces the call the user is in:
    // they are only prompted, and the session is taken if they accept.
    const busy = !fromSelf && busyElsewhere(chatId);
    if (!busy) deps.store().applyCallStarted(session);
    if (fromSelf) return;
    if (!busy && inChats(page.pathname) && page.selectedChatId === chatId) {
      if (!isMobile(page.runtime)) deps.store().openCallSurface(chatId, 'fullscreen');
      return;
    }
    const member = deps.chatMember(chatId, actorUserId);
    promptedSessions.set(session.id, { ...session, chatId });
    prompt.raise(
      promptFor({
        callId: session.id,
        chatId,
        actorUserId,
        actorUser: payload.actorUser,
        member,
        unknownCaller: deps.t('calls.unknownCaller'),
      }),
    );
    if (lacksCallerNames(payload.actorUser) && actorUserId !== 'unknown') {
      refreshCallerNames(session.id, actorUserId, member);
    }
  }

  function onSessionEnded(payload: SessionEndedPayload): void {
    const session = sessionIn(payload);
    if (!session) return;
    void deps.native.releasePresentation();
    void deps.native.stopAlert(session.id);
    void deps.native.dismissNotification(session.id);
    const wasCurrent = deps.store().currentCall?.id === session.id;
    const { userId } = deps.page();
    const byOther = typeof payload.actorUserId === 'string' && payload.actorUserId !== userId;
    deps.store().applyCallEnded(session);
    promptedSessions.delete(session.id);
    if (prompt.current()?.callId === session.id) prompt.clear();
    if (wasCurrent && byOther) deps.toast(OTHER_PARTY_ENDED_TEXT, 'info', 4000);
  }

  function forCurrentCall(callId: unknown): boolean {
    const current = deps.store().currentCall;
    return typeof callId === 'string' && current !== null && current.id === callId;
  }

  function onParticipants(event: string, payload: ParticipantsPayload): void {
    if (!forCurrentCall(payload.callId) || !Array.isArray(payload.participants)) return;
    const store = deps.store();
    if (event === SESSION_EVENTS.participantLeft) store.applyParticipantLeft(payload.participants);
    else if (event === SESSION_EVENTS.participantJoined) store.applyParticipantJoined(payload.participants);
    else store.applyParticipantsSync(payload.participants);
  }

  function onMediaState(payload: MediaStatePayload): void {
    if (!forCurrentCall(payload.callId) || typeof payload.userId !== 'string' || payload.userId === '') return;
    deps.store().applyPeerMediaState(payload.userId, {
      audioMuted: payload.audioMuted === true,
      videoMuted: payload.videoMuted === true,
    });
  }

  /** Clears the prompt (and its ring and timers) and the native alert of the call. */
  function letGoOfPrompt(callId: string | null): void {
    prompt.clear();
    if (callId) {
      void deps.native.stopAlert(callId);
      void deps.native.dismissNotification(callId);
    }
  }

  async function accept(target?: Pick<IncomingCallPrompt, 'callId' | 'chatId'>): Promise<void> {
    const shown = prompt.current();
    const callId = target?.callId || shown?.callId || '';
    const chatId = target?.chatId || shown?.chatId || '';
    if (!chatId) return;
    letGoOfPrompt(callId || null);
    const prompted = callId ? promptedSessions.get(callId) : undefined;
    promptedSessions.delete(callId);
    const { currentCall } = deps.store();
    if (callId && currentCall?.id !== callId) {
      if (busyElsewhere(chatId)) {
        try {
          await deps.store().endCurrentCall();
        } catch (error) {
          console.warn('[Calls] Failed to end the call in the other chat:', error);
        }
      }
      deps.store().applyCallStarted(prompted ?? { id: callId, chatId });
    }
    deps.selectChat(chatId);
    deps.store().openCallSurface(chatId, 'fullscreen');
  }

  async function decline(target?: { callId: string }): Promise<void> {
    const callId = target?.callId || prompt.current()?.callId || '';
    const source: EndCallSource = target?.callId ? 'socket_context_decline_override' : 'socket_context_decline_prompt';
    letGoOfPrompt(callId || null);
    void deps.native.releasePresentation();
    const rejected = () => deps.toast(deps.t('calls.callRejected'), 'info', 3000);
    if (!callId) {
      rejected();
      return;
    }
    promptedSessions.delete(callId);
    try {
      await deps.endCallSession(callId, source);
    } catch {
      // Declining goes on whatever the service answered.
    }
    if (deps.store().currentCall?.id === callId) deps.store().clear();
    rejected();
  }

  return {
    handleEvent(event, payload) {
      if (disposed) return;
      const fields = asRecord(payload);
      switch (event) {
        case SESSION_EVENTS.sessionStarted:
          onSessionStarted(fields as SessionStartedPayload);
          break;
        case SESSION_EVENTS.sessionEnded:
          onSessionEnded(fields as SessionEndedPayload);
          break;
        case SESSION_EVENTS.participantsSync:
        case SESSION_EVENTS.participantJoined:
        case SESSION_EVENTS.participantLeft:
          onParticipants(event, fields as ParticipantsPayload);
          break;
        case SESSION_EVENTS.mediaState:
          onMediaState(fields as MediaStatePayload);
          break;
        default:
          // The RTC signalling is the media session's.
          break;
      }
    },
    accept,
    decline,
    raisePrompt: (next) => prompt.raise(next),
    dispose() {
      disposed = true;
      prompt.clear();
      promptedSessions.clear();
    },
  };
}
