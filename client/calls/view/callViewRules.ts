// The call view's decisions that need no screen: who the other participant
// is, which side offers, how the media phase reads as a call state, the
// status line and the names on the tiles.
import type { ChatMember } from '../../messaging';
import type { MediaPhase } from '../media';
import type { CallState } from '../store/callStore';

type Translate = (key: string) => string;

/** The first participant who is not the user, else that member of the chat, else the first other member. */
export function otherParticipantId(
  participants: readonly string[],
  selfId: string | null,
  members: readonly ChatMember[],
): string | null {
  const present = participants.find((id) => id !== selfId);
  if (present) return present;
  const member = members.find((candidate) => candidate.userId !== selfId);
  return member?.userId ?? null;
}

/**
 * Both clients reach the same answer without talking: the user whose id sorts
 * first (locale-aware) sends the offer.
 */
export function isOfferSide(selfId: string, otherId: string): boolean {
  return selfId.localeCompare(otherId) < 0;
}

/** The store state that mirrors a media phase. */
export function callStateForPhase(phase: MediaPhase | null | undefined): CallState {
  switch (phase) {
    case 'dialing':
      return 'ringing';
    case 'negotiating':
    case 'connecting':
      return 'connecting';
    case 'connected':
    case 'ended':
    case 'failed':
      return phase;
    default:
      return 'idle';
  }
}

export interface StatusLine {
  titleKey: string;
  subtitleKey: string;
}

export function statusLine(state: CallState, peerPresent: boolean, remoteFlowing: boolean): StatusLine {
  if (state === 'failed') {
    return { titleKey: 'calls.remoteStatusFailedTitle', subtitleKey: 'calls.remoteStatusFailedSubtitle' };
  }
  if (peerPresent && remoteFlowing) {
    return { titleKey: 'calls.remoteStatusConnectedTitle', subtitleKey: 'calls.remoteStatusConnectedSubtitle' };
  }
  if (peerPresent) {
    return { titleKey: 'calls.remoteStatusAcceptedTitle', subtitleKey: 'calls.remoteStatusAcceptedSubtitle' };
  }
  return { titleKey: 'calls.remoteStatusDialingTitle', subtitleKey: 'calls.remoteStatusDialingSubtitle' };
}

export interface PersonFacts {
  displayName?: string | null;
  username?: string | null;
  email?: string | null;
}

export function selfName(user: PersonFacts | null | undefined, t: Translate): string {
  return user?.displayName || user?.username || t('calls.youLabel');
}

export function peerName(user: PersonFacts | null | undefined, peerId: string | null, t: Translate): string {
  const known = user?.displayName || user?.username || user?.email;
  if (known) return known;
  if (!peerId) return t('calls.unknownCaller');
  return `${t('calls.peerLabel')} ${peerId.slice(0, 6)}`;
}

/** A participant chip: the first 8 characters of the id, marked for the user. */
export function participantChip(id: string, selfId: string | null, youMark: string): string {
  return id === selfId ? `${id.slice(0, 8)} ${youMark}` : id.slice(0, 8);
}
