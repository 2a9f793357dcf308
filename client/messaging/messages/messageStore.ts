// `MessageStore`: one bounded history window per chat, filled from the local
// cache and the service, kept current by reconciles and repaired from peers.
// Every window change is mirrored to the local cache without waiting.
import { create } from 'zustand';
import { isChatFlagEnabled } from '../../foundation/config';
import { getErrorMessage, isUnanswered, serviceErrorText } from '../../foundation/http';
import { i18n } from '../../foundation/i18n';
import { showError } from '../../foundation/toast';
import { chatCache } from '../cache/chatCache';
import { E2EE_TEXT_ONLY_FAILURE, NO_DIRECT_RECIPIENT, encryptForChat, isEncryptedChat } from '../crypto/messageCrypto';
import { envelopeOf } from '../crypto/envelope';
import { useChatStore } from '../chats/chatStore';
import type {
  Chat,
  Message,
  MessageMetadata,
  MessageType,
  MessageWindow,
  MessageWire,
  WindowPagination,
} from '../types';
import { SendKeys, withRetries, type RetryPolicy } from './idempotentSend';
import { messageFromWire, readableMessage, signedInUserId } from './readable';
import { forgetPagesAhead, takeFirstPageAhead } from './firstPageAhead';
import { deleteMessageOnService, fetchHistoryPage, patchMessage, postMessage } from './messageApi';
import {
  DEFAULT_PAGINATION,
  PAGE_SIZE,
  capWindow,
  emptyWindow,
  mergePage,
  mergeRepaired,
  nextPagination,
  repairTriggerAfterLoad,
  sortMessages,
  toMessage,
  type PageRequest,
} from './windowMerge';

export { readableMessage } from './readable';

export const REPAIR_COOLDOWN_MS = 15_000;
export const REPAIR_PROTOCOL_VERSION = 1;

export type HistorySyncTrigger =
  'empty-server-response' | 'server-history-regression' | 'chat-open' | 'socket-reconnect' | (string & {});

export interface ChatHistorySyncState {
  chatId: string;
  protocolVersion: number;
  status: 'scheduled' | 'cooldown';
  trigger: HistorySyncTrigger;
  /** Milliseconds since the epoch. */
  scheduledAt: number;
  nextEligibleAt: number;
  attemptCount: number;
  /** Window size when (last) scheduled. */
  messageCount: number;
}

export interface ScheduleHistorySyncResult {
  scheduled: boolean;
  state: ChatHistorySyncState;
}

export interface LoadMessagesOptions {
  limit?: number;
  offset?: number;
  afterMessageId?: string | null;
  /** Replace the newest part of the window with the service's first page. */
  reconcileRecent?: boolean;
}

export interface MessageUpdate {
  messageId: string;
  content?: string;
  type?: MessageType;
  metadata?: MessageMetadata;
  editedAt?: string | Date | null;
  updatedAt?: string | Date;
}

export interface MessageState {
  chatWindows: Record<string, MessageWindow>;
  /** All windows' messages, sorted by `createdAt`, then `id`. */
  messages: Message[];
  loading: boolean;
  error: string | null;
  hasMore: boolean;
  pagination: WindowPagination;
  chatHistorySyncStates: Record<string, ChatHistorySyncState>;
}

export interface MessageActions {
  loadMessages(chatId: string, options?: LoadMessagesOptions): Promise<void>;
  hydrateMessagesFromCache(chatId: string): Promise<boolean>;
  getMessagesForChat(chatId: string): Message[];
  getWindowForChat(chatId: string): MessageWindow;
  /** Ignores an id the window already holds; otherwise appends without re-sorting. */
  addMessage(message: Message | MessageWire): void;
  removeMessage(messageId: string): void;
  applyMessageUpdated(update: MessageUpdate): void;
  updateMessage(messageId: string, content: string): Promise<Message | null>;
  deleteMessage(messageId: string): Promise<void>;
  sendMessage(
    chatId: string,
    content: string,
    replyToId?: string | null,
    type?: MessageType,
    metadata?: MessageMetadata,
  ): Promise<Message>;
  scheduleChatHistorySync(chatId: string, trigger: HistorySyncTrigger): ScheduleHistorySyncResult;
  applyRepairedMessages(chatId: string, messages: (Message | MessageWire)[]): void;
  clearMessages(chatId?: string): void;
  setError(text: string | null): void;
  reset(): void;
}

export type MessageStore = MessageState & MessageActions;

export const initialMessageState: MessageState = {
  chatWindows: {},
  messages: [],
  loading: false,
  error: null,
  hasMore: true,
  pagination: { ...DEFAULT_PAGINATION },
  chatHistorySyncStates: {},
};

/** Waits before the second and third attempt of a send that got no answer. */
export const SEND_RETRY_DELAYS_MS = [1000, 3000] as const;

const sendRetries: RetryPolicy = {
  attempts: SEND_RETRY_DELAYS_MS.length + 1,
  retryable: isUnanswered,
  beforeRetry: (next) => new Promise((resolve) => setTimeout(resolve, SEND_RETRY_DELAYS_MS[next - 2])),
};

/**
 * Keys of failed sends, for the user sending the kept text again: the same
 * message gets its key back whether it went over HTTP or the realtime socket.
 * Cleared with the store.
 */
export const sendKeys = new SendKeys();

export type MessageOperation = 'send' | 'update' | 'delete';

/** The fixed failure texts, kept as the store's `error`. */
export const MESSAGE_FAILURE_TEXTS: Record<MessageOperation, string> = {
  send: 'Failed to send message',
  update: 'Failed to update message',
  delete: 'Failed to delete message',
};

const translatedFailure: Record<MessageOperation, () => string> = {
  send: () => i18n.t('chat.sendFailed'),
  update: () => i18n.t('chat.editFailed'),
  delete: () => i18n.t('chat.deleteFailed'),
};

const windowed = (): boolean => isChatFlagEnabled('chat_windowed_pagination');
const currentUserId = signedInUserId;

function writeWindowToCache(chatId: string, window: MessageWindow): void {
  const messages = window.messages;
  chatCache
    .writeWindow({
      chatId,
      messages,
      pagination: window.pagination,
      hasMore: window.hasMore,
      latestMessageId: messages.length > 0 ? messages[messages.length - 1].id : null,
      updatedAt: new Date(),
    })
    .catch(() => undefined);
}

function allMessages(windows: Record<string, MessageWindow>): Message[] {
  return sortMessages(Object.values(windows).flatMap((window) => window.messages));
}

function validDate(value: string | Date | null | undefined): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isFinite(date.getTime()) ? date : null;
}

function chatById(chatId: string): Chat | undefined {
  const { selectedChat, chats } = useChatStore.getState();
  return selectedChat?.id === chatId ? selectedChat : chats.find((chat) => chat.id === chatId);
}

/** The other member of a direct chat, whom its sealed messages are for. */
function directRecipient(chat: Chat | undefined, userId: string | null): string {
  const recipient = chat?.members.find((member) => member.userId !== userId);
  if (!recipient) throw new Error(NO_DIRECT_RECIPIENT);
  return recipient.userId;
}

/**
 * The content and metadata of an edit sealed like a new message: a new
 * envelope in place of the old one, the other metadata kept. Reactions are
 * the service's own record and do not travel back.
 */
async function sealEdit(
  message: Message,
  chat: Chat | undefined,
  plaintext: string,
): Promise<{ content: string; metadata: MessageMetadata }> {
  const sealed = await encryptForChat(message.chatId, directRecipient(chat, currentUserId()), plaintext);
  const kept: MessageMetadata = { ...message.metadata };
  delete kept.reactions;
  return { content: sealed.content, metadata: { ...kept, e2ee: sealed.envelope } };
}

export const useMessageStore = create<MessageStore>()((set, get) => {
  function windowOf(chatId: string): MessageWindow {
    return get().chatWindows[chatId] ?? emptyWindow();
  }

  /** Installs windows and refreshes the combined list; `persist` ones go to the cache. */
  function installWindows(changes: Record<string, MessageWindow>, persist = true): void {
    const chatWindows = { ...get().chatWindows, ...changes };
    set({ chatWindows, messages: allMessages(chatWindows) });
    if (persist) for (const [chatId, window] of Object.entries(changes)) writeWindowToCache(chatId, window);
  }

  function patchWindow(chatId: string, fields: Partial<MessageWindow>): void {
    const chatWindows = { ...get().chatWindows, [chatId]: { ...windowOf(chatId), ...fields } };
    set({ chatWindows });
  }

  /** Applies `change` to every window holding `messageId`; writes the changed ones. */
  function changeEverywhere(messageId: string, change: (messages: Message[], index: number) => Message[]): void {
    const changes: Record<string, MessageWindow> = {};
    for (const [chatId, window] of Object.entries(get().chatWindows)) {
      const index = window.messages.findIndex((message) => message.id === messageId);
      if (index >= 0) changes[chatId] = { ...window, messages: change(window.messages, index) };
    }
    if (Object.keys(changes).length > 0) installWindows(changes);
  }

  function appendIfNew(message: Message): void {
    const window = windowOf(message.chatId);
    if (window.messages.some((listed) => listed.id === message.id)) return;
    installWindows({ [message.chatId]: { ...window, messages: capWindow([...window.messages, message], windowed()) } });
  }

  return {
    ...initialMessageState,

    async loadMessages(chatId, options = {}) {
      patchWindow(chatId, { loading: true, error: null });
      set({ loading: true, error: null });
      const limit = options.limit ?? PAGE_SIZE;
      const offset = options.offset ?? 0;
      const afterMessageId = options.afterMessageId ?? null;
      const request: PageRequest = {
        limit,
        offset,
        afterMessageId,
        reconcile: Boolean(options.reconcileRecent) && !afterMessageId && offset === 0,
      };
      // A plain first page may have been asked for already, when the chat was picked.
      const firstPage = !request.reconcile && !afterMessageId && offset === 0;
      try {
        const answer = await ((firstPage ? takeFirstPageAhead(chatId, limit) : null) ??
          fetchHistoryPage(chatId, { limit, offset, afterMessageId }));
        if (!answer.success) throw new Error('Failed to load messages');
        const userId = currentUserId();
        const fetched = await Promise.all(answer.data.map((wire) => readableMessage(wire, userId)));
        // Merge into the window as it is now: overlapping loads apply in answer order.
        const current = windowOf(chatId);
        const merged = mergePage(current.messages, fetched, request);
        const messages = capWindow(merged, windowed());
        const keptOlder = request.reconcile && merged.length > fetched.length;
        const pagination = nextPagination(current.pagination, request, answer.pagination, keptOlder);
        const hasMore = fetched.length === limit;
        installWindows({ [chatId]: { messages, loading: false, error: null, hasMore, pagination } });
        set({ hasMore, pagination });
        const trigger = repairTriggerAfterLoad(request, fetched.length, current.messages.length);
        if (trigger) get().scheduleChatHistorySync(chatId, trigger);
      } catch (error) {
        const text = getErrorMessage(error, 'Failed to load messages');
        patchWindow(chatId, { error: text });
        set({ error: text });
      } finally {
        patchWindow(chatId, { loading: false });
        set({ loading: false });
      }
    },

    async hydrateMessagesFromCache(chatId) {
      const cached = await chatCache.readWindow(chatId).catch(() => null);
      if (!cached || cached.messages.length === 0) return false;
      if (windowOf(chatId).messages.length > 0) return false;
      installWindows(
        {
          [chatId]: {
            messages: capWindow(
              cached.messages.map((message) => toMessage(message)),
              windowed(),
            ),
            loading: false,
            error: null,
            hasMore: cached.hasMore,
            pagination: { ...cached.pagination },
          },
        },
        false,
      );
      return true;
    },

    getMessagesForChat(chatId) {
      return windowOf(chatId).messages;
    },

    getWindowForChat(chatId) {
      return windowOf(chatId);
    },

    addMessage(message) {
      appendIfNew(toMessage(message));
    },

    removeMessage(messageId) {
      changeEverywhere(messageId, (messages) => messages.filter((message) => message.id !== messageId));
    },

    applyMessageUpdated(update) {
      changeEverywhere(update.messageId, (messages, index) => {
        const next = [...messages];
        const message = { ...next[index] };
        if (update.content !== undefined) message.content = update.content;
        if (update.type !== undefined) message.type = update.type;
        if (update.metadata !== undefined) message.metadata = update.metadata;
        if (update.editedAt !== undefined) message.editedAt = validDate(update.editedAt);
        const updatedAt = validDate(update.updatedAt);
        if (updatedAt) message.updatedAt = updatedAt;
        next[index] = message;
        return next;
      });
    },

    async updateMessage(messageId, content) {
      set({ loading: true, error: null });
      try {
        const edited = get().messages.find((message) => message.id === messageId);
        const chat = edited ? chatById(edited.chatId) : undefined;
        // A sealed message is edited sealed (the service keeps ciphertext and
        // envelope together), and so is any message of an encrypted chat.
        const sealed =
          edited && (isEncryptedChat(chat) || envelopeOf(edited.metadata))
            ? await sealEdit(edited, chat, content)
            : null;
        const stored = sealed
          ? await patchMessage(messageId, sealed.content, sealed.metadata)
          : await patchMessage(messageId, content);
        const update: MessageUpdate = { messageId, content: sealed ? content : (stored.content ?? content) };
        if (sealed) update.metadata = stored.metadata ?? sealed.metadata;
        if (stored.editedAt !== undefined) update.editedAt = stored.editedAt;
        get().applyMessageUpdated(update);
        return get().messages.find((message) => message.id === messageId) ?? null;
      } catch (error) {
        reportMessageFailure('update', error);
        throw error;
      } finally {
        set({ loading: false });
      }
    },

    async deleteMessage(messageId) {
      set({ loading: true, error: null });
      try {
        await deleteMessageOnService(messageId);
        get().removeMessage(messageId);
      } catch (error) {
        reportMessageFailure('delete', error);
        throw error;
      } finally {
        set({ loading: false });
      }
    },

    async sendMessage(chatId, content, replyToId = null, type, metadata) {
      set({ loading: true, error: null });
      try {
        const message = await sendKeys.send({ chatId, content, replyToId, type, metadata }, async (idempotencyKey) => {
          const chat = chatById(chatId);
          const userId = currentUserId();
          let body = { content, replyToId, type, metadata };
          const encrypted = isEncryptedChat(chat);
          if (encrypted) {
            if (type !== undefined && type !== 'text') throw new Error(E2EE_TEXT_ONLY_FAILURE);
            const sealed = await encryptForChat(chatId, directRecipient(chat, userId), content);
            body = { ...body, content: sealed.content, metadata: { ...metadata, e2ee: sealed.envelope } };
          }
          const stored = await withRetries(() => postMessage(chatId, body, idempotencyKey), sendRetries);
          return encrypted ? messageFromWire(stored, content) : await readableMessage(stored, userId);
        });
        appendIfNew(message);
        return windowOf(message.chatId).messages.find((listed) => listed.id === message.id) ?? message;
      } catch (error) {
        reportMessageFailure('send', error);
        throw error;
      } finally {
        set({ loading: false });
      }
    },

    scheduleChatHistorySync(chatId, trigger) {
      const now = Date.now();
      const existing = get().chatHistorySyncStates[chatId];
      const messageCount = windowOf(chatId).messages.length;
      const scheduled = !existing || now >= existing.nextEligibleAt;
      const state: ChatHistorySyncState = scheduled
        ? {
            chatId,
            protocolVersion: REPAIR_PROTOCOL_VERSION,
            status: 'scheduled',
            trigger,
            scheduledAt: now,
            nextEligibleAt: now + REPAIR_COOLDOWN_MS,
            attemptCount: (existing?.attemptCount ?? 0) + 1,
            messageCount,
          }
        : { ...existing, status: 'cooldown', messageCount };
      set({ chatHistorySyncStates: { ...get().chatHistorySyncStates, [chatId]: state } });
      return { scheduled, state };
    },

    applyRepairedMessages(chatId, repaired) {
      if (repaired.length === 0) return;
      const window = windowOf(chatId);
      const messages = capWindow(
        mergeRepaired(
          window.messages,
          repaired.map((message) => toMessage(message)),
        ),
        windowed(),
      );
      installWindows({ [chatId]: { ...window, messages, loading: false, error: null } });
    },

    clearMessages(chatId) {
      if (chatId === undefined) {
        set({
          chatWindows: {},
          messages: [],
          chatHistorySyncStates: {},
          pagination: { ...DEFAULT_PAGINATION },
          hasMore: true,
        });
        return;
      }
      const chatWindows = { ...get().chatWindows };
      const chatHistorySyncStates = { ...get().chatHistorySyncStates };
      delete chatWindows[chatId];
      delete chatHistorySyncStates[chatId];
      set({
        chatWindows,
        chatHistorySyncStates,
        messages: allMessages(chatWindows),
        pagination: { ...DEFAULT_PAGINATION },
        hasMore: true,
      });
      chatCache.deleteChat(chatId).catch(() => undefined);
    },

    setError(text) {
      set({ error: text });
    },

    reset() {
      sendKeys.clear();
      forgetPagesAhead();
      set({ ...initialMessageState, pagination: { ...DEFAULT_PAGINATION } });
    },
  };
});

/**
 * Reports a failed message operation as stores do: the fixed text becomes the
 * store's `error`, and the user sees the service's own text, else the fixed
 * text in their language, as an error toast. The caller passes the failure on.
 */
export function reportMessageFailure(operation: MessageOperation, error: unknown): void {
  useMessageStore.getState().setError(MESSAGE_FAILURE_TEXTS[operation]);
  showError(serviceErrorText(error) ?? translatedFailure[operation]());
}
