// The call events on the realtime connection: the names calls sends and the
// payloads of the ones it receives (the names received are messaging's
// CALL_EVENTS). Every field of a received payload may be missing.
import type { CallEventName } from '../messaging';
import type { CallSession } from './store/callStore';

/** Events the calls subsystem sends. */
export const CALL_CLIENT_EVENTS = {
  join: 'call:join',
  leave: 'call:leave',
  health: 'call:health',
  missed: 'call:missed',
  rtcOffer: 'call:rtc-offer',
  rtcAnswer: 'call:rtc-answer',
  iceCandidate: 'call:ice-candidate',
} as const;

/** Received events the call runtime handles itself; the RTC ones go to the signalling bridge. */
export const SESSION_EVENTS = {
  sessionStarted: 'call:session-started',
  sessionEnded: 'call:session-ended',
  participantsSync: 'call:participants-sync',
  participantJoined: 'call:participant-joined',
  participantLeft: 'call:participant-left',
  mediaState: 'call:media-state',
} as const satisfies Record<string, CallEventName>;

export interface CallActorUser {
  displayName?: string | null;
  username?: string | null;
  avatar?: string | null;
}

export interface SessionStartedPayload {
  session?: CallSession | null;
  chatId?: string;
  actorUserId?: string;
  actorUser?: CallActorUser | null;
}

export interface SessionEndedPayload {
  session?: CallSession | null;
  actorUserId?: string;
}

export interface ParticipantsPayload {
  callId?: string;
  participants?: unknown[];
}

export interface MediaStatePayload {
  callId?: string;
  userId?: string;
  audioMuted?: boolean;
  videoMuted?: boolean;
}

export interface MissedCallPayload {
  callId: string;
  chatId: string;
}
