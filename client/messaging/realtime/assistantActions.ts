// Assistant-action events: a proposal arrives as a message of its chat; its
// approval, rejection or execution result updates that message and may bring
// a follow-up message.
import { useChatStore } from '../chats/chatStore';
import { useMessageStore } from '../messages/messageStore';
import type { Message } from '../types';
import type { AssistantActionPayload, AssistantWireMessage } from './events';
import { applyMessageChange, messageChange } from './incomingChat';

function toDate(value: string | null | undefined): Date | null {
  if (!value) return null;
  const date = new Date(value);
  return Number.isFinite(date.getTime()) ? date : null;
}

/** The message as the stores keep it, or null without id, chat or creation time. */
export function normalizeAssistantMessage(raw: AssistantWireMessage | null | undefined): Message | null {
  if (!raw?.id || !raw.chatId || !raw.createdAt) return null;
  const createdAt = toDate(raw.createdAt);
  if (!createdAt) return null;
  const author = raw.user ?? {};
  const editedAt = toDate(raw.editedAt);
  return {
    id: raw.id,
    chatId: raw.chatId,
    userId: raw.userId || 'assistant',
    content: raw.content ?? '',
    ...(raw.type !== undefined && raw.type !== null && { type: raw.type }),
    ...(raw.metadata && { metadata: raw.metadata }),
    replyToId: raw.replyToId ?? null,
    createdAt,
    updatedAt: toDate(raw.updatedAt) ?? createdAt,
    ...(editedAt && { editedAt }),
    user: {
      id: author.id || 'assistant',
      email: author.email ?? '',
      username: author.username || author.displayName || 'assistant',
      displayName: author.displayName || author.username || 'Assistant',
      avatar: author.avatar ?? null,
    },
  };
}

function addAsLastMessage(message: Message): void {
  useMessageStore.getState().addMessage(message);
  useChatStore.getState().updateChatLastMessage(message.chatId, message);
}

/** "proposal-ready" and "approval-required". */
export function handleAssistantProposal(payload: AssistantActionPayload | null | undefined): void {
  const proposal = normalizeAssistantMessage(payload?.proposalMessage);
  if (proposal) addAsLastMessage(proposal);
}

/** "approved", "rejected" and "execution-result". */
export function handleAssistantOutcome(payload: AssistantActionPayload | null | undefined): void {
  const proposal = payload?.proposalMessage;
  if (proposal?.id) {
    applyMessageChange(proposal.id, proposal.chatId || undefined, messageChange(proposal));
  }
  const followUp = normalizeAssistantMessage(payload?.followUpMessage);
  if (followUp) addAsLastMessage(followUp);
}
