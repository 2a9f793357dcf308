// `ChatStore`: the signed-in user's chats (always sorted), the selection and
// the user directory of the start-conversation dialog. Every change of the
// list is mirrored to the local cache's chat summaries without waiting.
import { create } from 'zustand';
import { getErrorMessage, type ApiError } from '../../foundation/http';
import { useAuthStore } from '../../foundation/session';
import { showError, showWarning } from '../../foundation/toast';
import { chatCache } from '../cache/chatCache';
import { markChatReadOnService } from '../realtime/readMarkers';
import type { Chat, ChatMember, Message, MessageWire, UserSummary } from '../types';
import {
  addChatMember,
  assistantChat,
  createChatOnService,
  deleteChatOnService,
  directChatWith,
  fetchChats,
  fetchUsers,
  removeChatMember,
  type CreateChatFields,
} from './chatApi';
import { withReadableLastMessage } from '../messages/readable';
import { normalizeChat, sortChats } from './chatPresentation';

export type { CreateChatFields } from './chatApi';

export interface ChatState {
  /** Always sorted newest first (see `sortChats`). */
  chats: Chat[];
  selectedChat: Chat | null;
  selectedChatId: string | null;
  users: UserSummary[];
  loading: boolean;
  usersLoading: boolean;
  error: string | null;
}

export interface ChatActions {
  loadChats(): Promise<void>;
  loadUsers(search?: string): Promise<void>;
  selectChat(chatId: string): void;
  /**
   * Points the selection at a listed chat that is about to be shown, leaving
   * the list as it is: the thread selects it fully (unread count and all)
   * once drawn, and nothing redraws on the way there.
   */
  preselectChat(chatId: string): void;
  createChat(fields: CreateChatFields): Promise<Chat>;
  deleteChat(chatId: string): Promise<void>;
  getOrCreateDirectChat(userId: string): Promise<Chat>;
  getOrCreateAssistantChat(): Promise<Chat>;
  addMember(chatId: string, userId: string): Promise<ChatMember>;
  removeMember(chatId: string, userId: string): Promise<void>;
  patchChat(chatId: string, fields: Partial<Chat>): void;
  updateChatLastMessage(chatId: string, message: Message | MessageWire | null): void;
  incrementChatUnread(chatId: string): void;
  markChatAsRead(chatId: string): Promise<void>;
  applyUserPresence(userId: string, status: string, lastSeen?: string | Date | null): void;
  setError(text: string | null): void;
  clearChats(): void;
  reset(): void;
}

export type ChatStore = ChatState & ChatActions;

export const initialChatState: ChatState = {
  chats: [],
  selectedChat: null,
  selectedChatId: null,
  users: [],
  loading: false,
  usersLoading: false,
  error: null,
};

function saveSummaries(chats: Chat[]): void {
  chatCache.writeChatSummaries(chats).catch(() => undefined);
}

function statusOf(error: unknown): number | undefined {
  return (error as ApiError | undefined)?.response?.status;
}

function withPresence(user: UserSummary | undefined, status: string, lastSeen: Date | null): UserSummary | undefined {
  if (!user) return user;
  return lastSeen ? { ...user, status, lastSeen } : { ...user, status };
}

function chatWithPresence(chat: Chat, userId: string, status: string, lastSeen: Date | null): Chat {
  if (!chat.members.some((member) => member.userId === userId)) return chat;
  return {
    ...chat,
    members: chat.members.map((member) =>
      member.userId === userId ? { ...member, user: withPresence(member.user, status, lastSeen) } : member,
    ),
  };
}

function toDate(value: string | Date | null | undefined): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isFinite(date.getTime()) ? date : null;
}

export const useChatStore = create<ChatStore>()((set, get) => {
  /** Replaces one chat in the list and in the selected copy, re-sorting when asked. */
  function updateChat(chatId: string, change: (chat: Chat) => Chat, resort = false): Chat[] {
    const state = get();
    const mapped = state.chats.map((chat) => (chat.id === chatId ? change(chat) : chat));
    const chats = resort ? sortChats(mapped) : mapped;
    const selectedChat = state.selectedChat?.id === chatId ? change(state.selectedChat) : state.selectedChat;
    set({ chats, selectedChat });
    return chats;
  }

  function fail(error: unknown, text: string): never {
    set({ error: text });
    throw error;
  }

  return {
    ...initialChatState,

    async loadChats() {
      set({ loading: true, error: null });
      try {
        if (get().chats.length === 0) {
          const cached = await chatCache.readChatSummaries().catch(() => [] as Chat[]);
          if (cached.length > 0 && get().chats.length === 0) set({ chats: sortChats(cached.map(normalizeChat)) });
        }
        const body = await fetchChats();
        if (!body?.success) {
          set({ error: 'Failed to load chats' });
          showError('Failed to load chats');
          return;
        }
        const chats = sortChats(
          await Promise.all((body.data ?? []).map((chat) => withReadableLastMessage(normalizeChat(chat)))),
        );
        set({ chats });
        saveSummaries(chats);
      } catch (error) {
        // A missing list endpoint is a service without chats yet: keep what is shown.
        if (statusOf(error) === 404) return;
        const text = getErrorMessage(error, 'Failed to load chats');
        set({ error: text });
        showWarning(`Chat API: ${text}`);
      } finally {
        set({ loading: false });
      }
    },

    async loadUsers(search = '') {
      set({ usersLoading: true, error: null });
      try {
        const body = await fetchUsers(search, 100);
        if (!body?.success) {
          set({ error: 'Failed to load users' });
          showError('Failed to load users');
          return;
        }
        set({ users: body.data ?? [] });
      } catch (error) {
        if (statusOf(error) === 404) return;
        const text = getErrorMessage(error, 'Failed to load users');
        set({ error: text });
        showWarning(`Users API: ${text}`);
      } finally {
        set({ usersLoading: false });
      }
    },

    selectChat(chatId) {
      const chat = get().chats.find((candidate) => candidate.id === chatId);
      if (!chat) {
        if (chatId === '') set({ selectedChat: null, selectedChatId: null });
        return;
      }
      // The list stays the same array when the chat had nothing unread, so
      // that its readers do not redraw for a selection.
      set((state) => ({
        selectedChat: { ...chat, unreadCount: 0 },
        selectedChatId: chatId,
        chats: chat.unreadCount
          ? state.chats.map((candidate) => (candidate.id === chatId ? { ...candidate, unreadCount: 0 } : candidate))
          : state.chats,
      }));
    },

    preselectChat(chatId) {
      const chat = get().chats.find((candidate) => candidate.id === chatId);
      if (chat) set({ selectedChat: { ...chat, unreadCount: 0 }, selectedChatId: chatId });
    },

    async createChat(fields) {
      set({ loading: true, error: null });
      try {
        const chat = await withReadableLastMessage(normalizeChat(await createChatOnService(fields)));
        const chats = sortChats([...get().chats, chat]);
        set({ chats });
        get().selectChat(chat.id);
        saveSummaries(get().chats);
        return chat;
      } catch (error) {
        return fail(error, 'Failed to create chat');
      } finally {
        set({ loading: false });
      }
    },

    async deleteChat(chatId) {
      set({ loading: true, error: null });
      try {
        await deleteChatOnService(chatId);
        const chats = get().chats.filter((chat) => chat.id !== chatId);
        const wasSelected = get().selectedChatId === chatId;
        set(wasSelected ? { chats, selectedChat: null, selectedChatId: null } : { chats });
        saveSummaries(chats);
      } catch (error) {
        fail(error, 'Failed to delete chat');
      } finally {
        set({ loading: false });
      }
    },

    async getOrCreateDirectChat(userId) {
      set({ loading: true, error: null });
      try {
        const chat = await withReadableLastMessage(normalizeChat(await directChatWith(userId)));
        if (!get().chats.some((listed) => listed.id === chat.id)) set({ chats: sortChats([...get().chats, chat]) });
        get().selectChat(chat.id);
        saveSummaries(get().chats);
        return chat;
      } catch (error) {
        return fail(error, 'Failed to create direct chat');
      } finally {
        set({ loading: false });
      }
    },

    async getOrCreateAssistantChat() {
      set({ loading: true, error: null });
      try {
        const chat = await withReadableLastMessage(normalizeChat(await assistantChat()));
        const listed = get().chats.some((candidate) => candidate.id === chat.id);
        const chats = listed
          ? get().chats.map((candidate) => (candidate.id === chat.id ? chat : candidate))
          : [chat, ...get().chats];
        set({ chats: sortChats(chats) });
        get().selectChat(chat.id);
        saveSummaries(get().chats);
        return chat;
      } catch (error) {
        const text = getErrorMessage(error, 'Failed to open assistant chat', 'error-first');
        set({ error: text });
        showError(text);
        throw error;
      } finally {
        set({ loading: false });
      }
    },

    async addMember(chatId, userId) {
      set({ loading: true, error: null });
      try {
        const member = await addChatMember(chatId, userId);
        saveSummaries(updateChat(chatId, (chat) => ({ ...chat, members: [...chat.members, member] })));
        return member;
      } catch (error) {
        return fail(error, 'Failed to add member');
      } finally {
        set({ loading: false });
      }
    },

    async removeMember(chatId, userId) {
      set({ loading: true, error: null });
      try {
        await removeChatMember(chatId, userId);
        saveSummaries(
          updateChat(chatId, (chat) => ({
            ...chat,
            members: chat.members.filter((member) => member.userId !== userId),
          })),
        );
      } catch (error) {
        fail(error, 'Failed to remove member');
      } finally {
        set({ loading: false });
      }
    },

    patchChat(chatId, fields) {
      saveSummaries(updateChat(chatId, (chat) => ({ ...chat, ...fields })));
    },

    updateChatLastMessage(chatId, message) {
      saveSummaries(updateChat(chatId, (chat) => ({ ...chat, lastMessage: message }), true));
    },

    incrementChatUnread(chatId) {
      saveSummaries(updateChat(chatId, (chat) => ({ ...chat, unreadCount: chat.unreadCount + 1 })));
    },

    async markChatAsRead(chatId) {
      set({ loading: true, error: null });
      try {
        try {
          await markChatReadOnService(chatId);
        } catch (error) {
          console.error('[ChatStore] Failed to mark chat as read via API', error);
        }
        const chat = get().chats.find((candidate) => candidate.id === chatId);
        chatCache
          .writeReadState(chatId, { lastReadAt: new Date(), lastReadMessageId: chat?.lastMessage?.id ?? null })
          .catch(() => undefined);
        // A chat already read stays the same object, so that its open screen does not redraw.
        saveSummaries(
          updateChat(chatId, (listed) => (listed.unreadCount === 0 ? listed : { ...listed, unreadCount: 0 })),
        );
      } finally {
        set({ loading: false });
      }
    },

    applyUserPresence(userId, status, lastSeen) {
      const seen = toDate(lastSeen);
      set((state) => ({
        chats: state.chats.map((chat) => chatWithPresence(chat, userId, status, seen)),
        selectedChat: state.selectedChat ? chatWithPresence(state.selectedChat, userId, status, seen) : null,
        users: state.users.map((user) => (user.id === userId ? (withPresence(user, status, seen) ?? user) : user)),
      }));
      const auth = useAuthStore.getState();
      if (auth.user?.id === userId) {
        auth.setUser(seen ? { ...auth.user, status, lastSeen: seen.toISOString() } : { ...auth.user, status });
      }
    },

    setError(text) {
      set({ error: text });
    },

    clearChats() {
      set({ chats: [], selectedChat: null, selectedChatId: null });
      saveSummaries([]);
    },

    reset() {
      set(initialChatState);
    },
  };
});
