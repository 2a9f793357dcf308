// Call actions from the mobile host's incoming-call notification: "show"
// brings up the prompt and the incoming-call screen, "accept" joins, anything
// else declines.
import type { IncomingCallPrompt } from '../../messaging';
import { initialsAvatar } from '../avatar/initialsAvatar';
import type { CallAction } from './mobileCallActions';

export const INCOMING_CALL_PATH = '/incoming-call';

export function actionPrompt(action: CallAction, unknownCaller: string): IncomingCallPrompt {
  const actorName = action.callerName?.trim() || unknownCaller;
  return {
    callId: action.callId,
    chatId: action.chatId,
    actorUserId: 'unknown',
    actorName,
    actorUsername: '',
    actorAvatar: initialsAvatar(actorName),
  };
}

/** "/incoming-call" with the call's ids and the caller's name as the query. */
export function incomingCallPath({ callId, chatId, callerName }: CallAction): string {
  const query = new URLSearchParams({ callId, chatId, callerName: callerName ?? '' });
  return `${INCOMING_CALL_PATH}?${query.toString()}`;
}

export interface CallActionTargets {
  raisePrompt(prompt: IncomingCallPrompt): void;
  navigateReplacing(path: string): void;
  accept(prompt: IncomingCallPrompt): void;
  decline(target: { callId: string }): void;
  unknownCaller: string;
}

export function handleCallAction(action: CallAction, targets: CallActionTargets): void {
  const prompt = actionPrompt(action, targets.unknownCaller);
  switch (action.action) {
    case 'show':
      targets.raisePrompt(prompt);
      targets.navigateReplacing(incomingCallPath(action));
      return;
    case 'accept':
      targets.accept(prompt);
      return;
    default:
      targets.decline({ callId: action.callId });
  }
}
