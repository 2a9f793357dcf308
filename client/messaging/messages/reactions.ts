// Emoji reactions: reading them from metadata and toggling one, with at most
// one request per message in flight.
import type { Message, MessageMetadata, MessageReaction } from '../types';
import { addReaction, removeReaction } from './messageApi';
import { useMessageStore } from './messageStore';

export const QUICK_REACTIONS = ['👍', '❤️', '😂', '😮', '😢', '🔥'] as const;
export const REACTION_UPDATE_FAILED = 'Failed to update reaction';

/** Entries without a text emoji are dropped; a missing or non-positive count reads as 1. */
export function readReactions(metadata: MessageMetadata | undefined): MessageReaction[] {
  const list: unknown = metadata?.reactions;
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry: unknown) => {
    if (!entry || typeof entry !== 'object') return [];
    const { emoji, count, reactedByMe } = entry as Record<string, unknown>;
    if (typeof emoji !== 'string' || emoji === '') return [];
    return [{ emoji, count: typeof count === 'number' && count > 0 ? count : 1, reactedByMe: reactedByMe === true }];
  });
}

const inFlight = new Set<string>();

export function isReactionPending(messageId: string): boolean {
  return inFlight.has(messageId);
}

/**
 * Adds `emoji`, or removes it when the user already reacted with it. Answers
 * false without a request while another one for the message is in flight.
 * Failures pass on; the screen shows "Failed to update reaction".
 */
export async function toggleReaction(message: Pick<Message, 'id' | 'metadata'>, emoji: string): Promise<boolean> {
  if (inFlight.has(message.id)) return false;
  inFlight.add(message.id);
  try {
    const mine = readReactions(message.metadata).some((reaction) => reaction.emoji === emoji && reaction.reactedByMe);
    const updated = mine ? await removeReaction(message.id, emoji) : await addReaction(message.id, emoji);
    useMessageStore.getState().applyMessageUpdated({ messageId: message.id, metadata: updated.metadata ?? {} });
    return true;
  } finally {
    inFlight.delete(message.id);
  }
}
