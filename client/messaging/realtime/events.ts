// Names and payloads of the realtime events, written once for the client so
// that a typo in an event name breaks the build rather than a conversation.
import type { MessageMetadata, MessageType, UserSummary } from '../types';
import { REPAIR_EVENTS } from '../messages/historyRepair';

/** Events the client sends. */
export const CLIENT_EVENTS = {
  chatJoin: 'chat:join',
  chatLeave: 'chat:leave',
  typingStart: 'typing:start',
  typingStop: 'typing:stop',
  messageSend: 'message:send',
  messageTyping: 'message:typing',
  messageDelete: 'message:delete',
} as const;

/** Chat and account events the provider itself handles. */
export const SERVER_EVENTS = {
  messageNew: 'message:new',
  messageUpdated: 'message:updated',
  messageDeleted: 'message:deleted',
  chatE2eeEnabled: 'chat:e2ee-enabled',
  userTyping: 'user:typing',
  userTypingStop: 'user:typing-stop',
  aiGenerating: 'message:ai-generating',
  presenceUpdate: 'presence:update',
  notificationNew: 'notification:new',
  walletTransaction: 'wallet:transaction',
  orderNew: 'order:new',
  orderStatus: 'order:status',
} as const;

/** Account events: a toast and a counter each (see accountEvents). */
export const ACCOUNT_EVENTS = [
  SERVER_EVENTS.notificationNew,
  SERVER_EVENTS.walletTransaction,
  SERVER_EVENTS.orderNew,
  SERVER_EVENTS.orderStatus,
] as const;
export type AccountEventName = (typeof ACCOUNT_EVENTS)[number];

/** Received only to be written to the console. */
export const CONSOLE_ONLY_EVENTS = ['users:typing', 'user:active', 'user:inactive'] as const;
export type ConsoleOnlyEventName = (typeof CONSOLE_ONLY_EVENTS)[number];

export const ASSISTANT_PROPOSAL_EVENTS = [
  'assistant-action:proposal-ready',
  'assistant-action:approval-required',
] as const;
export const ASSISTANT_OUTCOME_EVENTS = [
  'assistant-action:approved',
  'assistant-action:rejected',
  'assistant-action:execution-result',
] as const;
export type AssistantEventName = (typeof ASSISTANT_PROPOSAL_EVENTS)[number] | (typeof ASSISTANT_OUTCOME_EVENTS)[number];

export const CALL_EVENTS = [
  'call:session-started',
  'call:session-ended',
  'call:participants-sync',
  'call:participant-joined',
  'call:participant-left',
  'call:media-state',
  'call:rtc-offer',
  'call:rtc-answer',
  'call:ice-candidate',
] as const;
export type CallEventName = (typeof CALL_EVENTS)[number];

/** Transfer record events (offers and their answers). */
export const FILE_TRANSFER_RECORD_EVENTS = [
  'file:offer',
  'file:accept',
  'file:reject',
  'file:cancel',
  'file:complete',
] as const;
export type FileTransferRecordEventName = (typeof FILE_TRANSFER_RECORD_EVENTS)[number];

/** The WebRTC signalling of a transfer, handled by the open chat screen. */
export const FILE_TRANSFER_SIGNALING_EVENTS = ['file:rtc-offer', 'file:rtc-answer', 'file:ice-candidate'] as const;
export type FileTransferSignalingEventName = (typeof FILE_TRANSFER_SIGNALING_EVENTS)[number];

export const PUBLIC_FILE_EVENTS = [
  'public-file:request',
  'public-file:accept',
  'public-file:reject',
  'public-file:rtc-offer',
  'public-file:rtc-answer',
  'public-file:ice-candidate',
  'public-file:complete',
  'public-file:cancel',
] as const;
export type PublicFileEventName = (typeof PUBLIC_FILE_EVENTS)[number];

/** Chat-history repair, both directions; named where the protocol lives. */
export const HISTORY_EVENTS = REPAIR_EVENTS;
export type HistoryEventName = (typeof HISTORY_EVENTS)[keyof typeof HISTORY_EVENTS];

// ---- Payloads as they arrive. Every field may be missing: handlers check what they key on.

export interface WireUser {
  id?: string;
  email?: string;
  username?: string;
  displayName?: string | null;
  avatar?: string | null;
}

/** A stored message as the service writes it ("message:new", a send's acknowledgement). */
export interface MessageNewPayload {
  id?: string;
  chatId?: string;
  userId?: string;
  content?: string;
  type?: MessageType;
  metadata?: MessageMetadata | null;
  replyToId?: string | null;
  createdAt?: string;
  updatedAt?: string;
  /** Null until the author edits the message. */
  editedAt?: string | null;
  /** Null when the author's account no longer exists. */
  user?: (UserSummary & WireUser) | null;
}

/** An edited message: `id` and `messageId` both name it. */
export interface MessageUpdatedPayload {
  id?: string;
  messageId?: string;
  chatId?: string;
  content?: string;
  type?: MessageType;
  metadata?: MessageMetadata | null;
  editedAt?: string | null;
  updatedAt?: string;
}

export interface MessageDeletedPayload {
  messageId?: string;
  chatId?: string;
}

export interface E2eeEnabledPayload {
  chatId?: string;
  e2eeEnabled?: boolean;
}

export interface TypingPayload {
  chatId?: string;
  userId?: string;
}

export interface AiGeneratingPayload {
  chatId?: string;
  isGenerating?: boolean;
}

export interface PresencePayload {
  userId?: string;
  status?: string;
  lastSeen?: string | null;
}

export interface NotificationPayload {
  id?: string;
  title?: string;
  message?: string;
  actionUrl?: string | null;
}

export interface WalletTransactionPayload {
  type?: string;
  amount?: number | string | null;
  description?: string | null;
}

export interface OrderNewPayload {
  productTitle?: string | null;
  buyerUsername?: string | null;
}

export interface OrderStatusPayload {
  orderId?: string | null;
  status?: string | null;
  productTitle?: string | null;
}

/** A message record inside an assistant-action event. */
export interface AssistantWireMessage extends Omit<MessageNewPayload, 'user'> {
  user?: WireUser | null;
}

export interface AssistantActionPayload {
  proposalMessage?: AssistantWireMessage | null;
  followUpMessage?: AssistantWireMessage | null;
}

/** A peer-transfer record or its signalling, keyed on `transferId`; the rest is Part of the transfer runtime. */
export interface TransferPayload {
  transferId?: string;
  [field: string]: unknown;
}

/** A public-file event, keyed on `fileId`; the rest belongs to the public file runtime. */
export interface PublicFilePayload {
  fileId?: string;
  [field: string]: unknown;
}

/** A chat-history repair event as received: checked field by field by `chatHistory`. */
export type HistoryPayload = Record<string, unknown>;

type Each<Names extends string, Payload> = { [Name in Names]: Payload };

/**
 * Every event the client receives, with its payload as it arrives (handlers
 * also get null or nothing when the service sends no object). A handler
 * written for another shape does not compile.
 */
export type ServerEventPayloads = {
  [SERVER_EVENTS.messageNew]: MessageNewPayload;
  [SERVER_EVENTS.messageUpdated]: MessageUpdatedPayload;
  [SERVER_EVENTS.messageDeleted]: MessageDeletedPayload;
  [SERVER_EVENTS.chatE2eeEnabled]: E2eeEnabledPayload;
  [SERVER_EVENTS.userTyping]: TypingPayload;
  [SERVER_EVENTS.userTypingStop]: TypingPayload;
  [SERVER_EVENTS.aiGenerating]: AiGeneratingPayload;
  [SERVER_EVENTS.presenceUpdate]: PresencePayload;
  [SERVER_EVENTS.notificationNew]: NotificationPayload;
  [SERVER_EVENTS.walletTransaction]: WalletTransactionPayload;
  [SERVER_EVENTS.orderNew]: OrderNewPayload;
  [SERVER_EVENTS.orderStatus]: OrderStatusPayload;
} & Each<ConsoleOnlyEventName, unknown> &
  Each<AssistantEventName, AssistantActionPayload> &
  Each<CallEventName, unknown> &
  Each<FileTransferRecordEventName | FileTransferSignalingEventName, TransferPayload> &
  Each<PublicFileEventName, PublicFilePayload> &
  Each<HistoryEventName, HistoryPayload>;

export type ServerEventName = keyof ServerEventPayloads;

/** What a handler of `Event` is called with. */
export type ServerEventHandler<Event extends ServerEventName> = (
  payload: ServerEventPayloads[Event] | null | undefined,
) => void;

/** The payload of "message:send": `idempotencyKey` stays the same for every attempt of one message. */
export interface MessageSendPayload {
  chatId: string;
  content: string;
  replyToId: string | null;
  idempotencyKey: string;
}

/** Every event the client sends itself, with its payload. */
export interface ClientEventPayloads {
  [CLIENT_EVENTS.chatJoin]: { chatId: string };
  [CLIENT_EVENTS.chatLeave]: { chatId: string };
  [CLIENT_EVENTS.typingStart]: { chatId: string };
  [CLIENT_EVENTS.typingStop]: { chatId: string };
  [CLIENT_EVENTS.messageSend]: MessageSendPayload;
  [CLIENT_EVENTS.messageTyping]: { chatId: string; isTyping: boolean };
  [CLIENT_EVENTS.messageDelete]: { messageId: string };
}

export type ClientEventName = keyof ClientEventPayloads;

/** The acknowledgement of "message:send" and "message:delete"; a send's carries the stored message. */
export interface CommandAck {
  success?: boolean;
  error?: string;
  message?: MessageNewPayload;
}
