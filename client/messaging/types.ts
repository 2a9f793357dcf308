// Records of the messaging subsystem as the service sends them and the stores keep them.
// Times arrive as ISO 8601 texts and are kept as `Date` once a store has normalised them.

/** The part of a user record that travels with chats and messages. */
export interface UserSummary {
  id: string;
  email?: string;
  username: string;
  displayName?: string | null;
  avatar?: string | null;
  status?: string | null;
  lastSeen?: string | Date | null;
  kycLevel?: number;
  trustRating?: { score: number; positiveSignals?: number; negativeSignals?: number } | null;
}

export type MessageType =
  | 'text'
  | 'image'
  | 'file'
  | 'cloud_file'
  | 'call_missed'
  | 'order_context'
  | 'work_job_context'
  | 'work_contract_context'
  | 'pinned'
  | (string & {});

export interface MessageReaction {
  emoji: string;
  count: number;
  reactedByMe: boolean;
}

/** Metadata keys; each is owned by the part of the client that names it. */
export interface MessageMetadata {
  e2ee?: unknown;
  reactions?: MessageReaction[];
  linkPreview?: { url: string; title?: string; description?: string; [key: string]: unknown };
  cloudFile?: Record<string, unknown>;
  fileTransfer?: Record<string, unknown>;
  voiceNote?: Record<string, unknown>;
  videoNote?: Record<string, unknown>;
  forwardedFrom?: ForwardedFrom;
  transaction?: unknown;
  orderContext?: unknown;
  assistantAction?: unknown;
  workContext?: Record<string, unknown>;
  pinned?: boolean;
  [key: string]: unknown;
}

export interface ForwardedFrom {
  messageId: string;
  sourceChatId: string;
  sourceUserId: string;
  sourceSenderName: string;
  sourceSenderAvatarUrl: string | null;
  originalType: string;
  forwardedAt: string;
  previewText?: string;
}

export interface Message {
  id: string;
  chatId: string;
  userId: string;
  content: string;
  type?: MessageType;
  metadata?: MessageMetadata;
  replyToId?: string | null;
  createdAt: Date;
  updatedAt: Date;
  editedAt?: Date | null;
  deletedAt?: Date | null;
  user?: UserSummary;
}

/** A message as it arrives from the service or a peer, times still as text. */
export type MessageWire = Omit<Message, 'createdAt' | 'updatedAt' | 'editedAt' | 'deletedAt'> & {
  createdAt: string | Date;
  updatedAt?: string | Date;
  editedAt?: string | Date | null;
  deletedAt?: string | Date | null;
};

export type ChatType = 'direct' | 'group' | 'channel' | 'assistant' | (string & {});
export type MemberRole = 'owner' | 'admin' | 'member' | (string & {});

export interface ChatMember {
  id: string;
  chatId: string;
  userId: string;
  role: MemberRole;
  joinedAt: string;
  user?: UserSummary;
}

export interface Chat {
  id: string;
  type: ChatType;
  name?: string | null;
  description?: string | null;
  creatorId: string;
  createdAt: string;
  updatedAt: string;
  members: ChatMember[];
  lastMessage?: Message | MessageWire | null;
  messages?: (Message | MessageWire)[];
  unreadCount: number;
  e2eeEnabled?: boolean;
}

export type PaginationMode = 'offset' | 'delta';

export interface WindowPagination {
  limit: number;
  offset: number;
  afterMessageId: string | null;
  mode: PaginationMode;
}

export interface MessageWindow {
  messages: Message[];
  loading: boolean;
  error: string | null;
  hasMore: boolean;
  pagination: WindowPagination;
}
