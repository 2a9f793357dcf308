// The call's state values and the rules that derive them from participants.

export type CallState = 'idle' | 'connecting' | 'ringing' | 'connected' | 'reconnecting' | 'ended' | 'failed';

/** Nothing in the client produces "reconnecting" yet, but every reader treats it as a live call. */
const ACTIVE_STATES: ReadonlySet<CallState> = new Set<CallState>([
  'ringing',
  'connecting',
  'reconnecting',
  'connected',
]);

/** Whether a call in this state is going on (being rung, set up or talked in). */
export function isActiveCallState(state: CallState): boolean {
  return ACTIVE_STATES.has(state);
}

/** Ids without empty or repeated entries, in locale-aware ascending order. */
export function normaliseParticipants(list: readonly unknown[]): string[] {
  const ids = new Set<string>();
  for (const id of list) if (typeof id === 'string' && id !== '') ids.add(id);
  return [...ids].sort((a, b) => a.localeCompare(b));
}

/** Two or more participants talk; fewer means the call is still ringing. */
export function impliedCallState(participants: readonly string[]): CallState {
  return participants.length > 1 ? 'connected' : 'ringing';
}

export function sameParticipants(left: readonly string[], right: readonly string[]): boolean {
  return left.length === right.length && left.every((id, index) => id === right[index]);
}
