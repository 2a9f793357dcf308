// The call API: sessions of a chat, join tokens, TURN credentials. Each
// operation answers the service's envelope as it came; ids go into paths
// URL-encoded.
import { apiClient, type ApiEnvelope } from '../../foundation/http';
import type { CallSession } from '../store/callStore';

const seg = encodeURIComponent;

/** The places that end a session, as the console trail names them. */
export type KnownEndCallSource =
  | 'unknown'
  | 'call_store_end_current_call'
  | 'manual_hangup'
  | 'global_call_surface_floating_hangup'
  | 'chat_window_reject_button'
  | 'socket_context_decline_prompt'
  | 'socket_context_decline_override';

/** Why a session is ended, for the console trail only; never sent. The media session adds reasons of its own. */
export type EndCallSource = KnownEndCallSource | (string & {});

export interface TurnCredentials {
  urls: string[];
  username: string;
  credential: string;
  expiresAtUnix: number;
}

async function body<T>(request: Promise<{ data: ApiEnvelope<T> }>): Promise<ApiEnvelope<T>> {
  return (await request).data;
}

/** Creates the chat's session, or answers the one already running. */
export function createOrGetChatCallSession(chatId: string): Promise<ApiEnvelope<CallSession>> {
  return body(apiClient.post<ApiEnvelope<CallSession>>(`/calls/chats/${seg(chatId)}/session`, {}));
}

/** `data` is the chat's running session, or empty when there is none. */
export function getActiveCallForChat(chatId: string): Promise<ApiEnvelope<CallSession | null | undefined>> {
  return body(apiClient.get<ApiEnvelope<CallSession | null | undefined>>(`/calls/chats/${seg(chatId)}/active`));
}

export function getCallSession(callId: string): Promise<ApiEnvelope<CallSession>> {
  return body(apiClient.get<ApiEnvelope<CallSession>>(`/calls/${seg(callId)}`));
}

/** The token is the service's business: the client stores it as it came. */
export function issueJoinToken(callId: string): Promise<ApiEnvelope<unknown>> {
  return body(apiClient.post<ApiEnvelope<unknown>>(`/calls/${seg(callId)}/join-token`, {}));
}

export function getTurnCredentials(): Promise<ApiEnvelope<TurnCredentials>> {
  return body(apiClient.get<ApiEnvelope<TurnCredentials>>('/auth/turn-credentials'));
}

/** The three frames that called `endCallSession`, to tell in the console who ended a call. */
function callerFrames(): string {
  const frames = (new Error().stack ?? '').split('\n').filter((line) => /^\s*at\s|@/.test(line));
  // The first frames are callerFrames and endCallSession themselves.
  return frames
    .slice(2, 5)
    .map((line) => line.trim())
    .join('\n');
}

export function endCallSession(callId: string, source: EndCallSource = 'unknown'): Promise<ApiEnvelope<unknown>> {
  console.warn(`[CallAPI] endCallSession requested: ${JSON.stringify({ callId, source, stack: callerFrames() })}`);
  return body(apiClient.post<ApiEnvelope<unknown>>(`/calls/${seg(callId)}/end`, {}));
}
