// Who is calling, as the prompt shows it: the event's own account of the
// caller first, then the caller's membership in the chat, then fixed
// fallbacks.
import type { Chat, IncomingCallPrompt } from '../../messaging';
import { initialsAvatar } from '../avatar/initialsAvatar';
import type { CallActorUser } from '../callEvents';

function filled(value: string | null | undefined): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

/** The member of the call's chat with the caller's id: the selected chat is looked at first, then the list. */
export function callerMember(
  chatId: string,
  actorUserId: string,
  selectedChat: Chat | null,
  chats: readonly Chat[],
): CallActorUser | undefined {
  const chat = selectedChat?.id === chatId ? selectedChat : chats.find((entry) => entry.id === chatId);
  return chat?.members.find((member) => member.userId === actorUserId)?.user;
}

export interface CallerFacts {
  callId: string;
  chatId: string;
  actorUserId: string;
  actorUser: CallActorUser | null | undefined;
  member: CallActorUser | undefined;
  /** "calls.unknownCaller", translated. */
  unknownCaller: string;
}

export function promptFor({
  callId,
  chatId,
  actorUserId,
  actorUser,
  member,
  unknownCaller,
}: CallerFacts): IncomingCallPrompt {
  const actorName =
    filled(actorUser?.displayName) ??
    filled(actorUser?.username) ??
    filled(member?.displayName) ??
    filled(member?.username) ??
    unknownCaller;
  return {
    callId,
    chatId,
    actorUserId,
    actorName,
    actorUsername: filled(actorUser?.username) ?? filled(member?.username) ?? '',
    actorAvatar: filled(actorUser?.avatar) ?? filled(member?.avatar) ?? initialsAvatar(actorName),
  };
}

/** Whether the event told nothing of the caller's names, so that the prompt asks the service. */
export function lacksCallerNames(actorUser: CallActorUser | null | undefined): boolean {
  return !filled(actorUser?.displayName) && !filled(actorUser?.username);
}
