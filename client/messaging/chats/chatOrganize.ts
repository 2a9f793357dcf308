// Folders and pins of the chat list, per signed-in user, kept on the device
// under "zelta_chat_organize_v1_" + user id. Storage failures never surface.
import { create } from 'zustand';

export const CHAT_ORGANIZE_KEY_PREFIX = 'zelta_chat_organize_v1_';
export const FOLDER_COLORS = [
  '#8b5cf6',
  '#3b82f6',
  '#10b981',
  '#f59e0b',
  '#ec4899',
  '#ef4444',
  '#06b6d4',
  '#84cc16',
] as const;

export interface ChatFolder {
  id: string;
  name: string;
  color: string;
}

export interface ChatOrganizeState {
  folders: ChatFolder[];
  /** Chat id → folder ids; a chat in no folder has no key. */
  chatFolders: Record<string, string[]>;
  /** Newest pin first. */
  pinnedChatIds: string[];
}

export interface ChatOrganizeActions {
  init(userId: string | null): void;
  addFolder(name: string): ChatFolder | null;
  renameFolder(id: string, name: string): void;
  deleteFolder(id: string): void;
  toggleChatFolder(chatId: string, folderId: string): void;
  togglePin(chatId: string): void;
}

export type ChatOrganizeStore = ChatOrganizeState & ChatOrganizeActions & { userId: string | null };

export const emptyOrganizeState = (): ChatOrganizeState => ({ folders: [], chatFolders: {}, pinnedChatIds: [] });

function isStringList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((item) => typeof item === 'string');
}

/** Reads a stored value; anything unreadable reads as empty. */
export function parseOrganizeState(text: string | null): ChatOrganizeState {
  if (!text) return emptyOrganizeState();
  try {
    const value = JSON.parse(text) as Partial<ChatOrganizeState> | null;
    if (!value || typeof value !== 'object') return emptyOrganizeState();
    const folders = Array.isArray(value.folders)
      ? value.folders.filter(
          (folder): folder is ChatFolder =>
            !!folder &&
            typeof folder.id === 'string' &&
            typeof folder.name === 'string' &&
            typeof folder.color === 'string',
        )
      : [];
    const chatFolders: Record<string, string[]> = {};
    if (value.chatFolders && typeof value.chatFolders === 'object') {
      for (const [chatId, ids] of Object.entries(value.chatFolders))
        if (isStringList(ids) && ids.length > 0) chatFolders[chatId] = ids;
    }
    const pinnedChatIds = isStringList(value.pinnedChatIds) ? value.pinnedChatIds : [];
    return { folders, chatFolders, pinnedChatIds };
  } catch {
    return emptyOrganizeState();
  }
}

function storageKey(userId: string): string {
  return CHAT_ORGANIZE_KEY_PREFIX + userId;
}

function readStored(userId: string): ChatOrganizeState {
  try {
    return parseOrganizeState(localStorage.getItem(storageKey(userId)));
  } catch {
    return emptyOrganizeState();
  }
}

function writeStored(userId: string | null, state: ChatOrganizeState): void {
  if (!userId) return;
  try {
    localStorage.setItem(storageKey(userId), JSON.stringify(state));
  } catch {
    // Storage full or unavailable: the organisation lives on in memory.
  }
}

/** The state without `folderId`; chats left without folders lose their key. */
export function withoutFolder(state: ChatOrganizeState, folderId: string): ChatOrganizeState {
  const chatFolders: Record<string, string[]> = {};
  for (const [chatId, ids] of Object.entries(state.chatFolders)) {
    const rest = ids.filter((id) => id !== folderId);
    if (rest.length > 0) chatFolders[chatId] = rest;
  }
  return { ...state, folders: state.folders.filter((folder) => folder.id !== folderId), chatFolders };
}

export const useChatOrganizeStore = create<ChatOrganizeStore>()((set, get) => {
  function commit(next: ChatOrganizeState): void {
    set(next);
    writeStored(get().userId, next);
  }

  const current = (): ChatOrganizeState => {
    const { folders, chatFolders, pinnedChatIds } = get();
    return { folders, chatFolders, pinnedChatIds };
  };

  return {
    userId: null,
    ...emptyOrganizeState(),

    init(userId) {
      set({ userId, ...(userId ? readStored(userId) : emptyOrganizeState()) });
    },

    addFolder(name) {
      const trimmed = name.trim();
      if (!trimmed) return null;
      const state = current();
      let created = Date.now();
      // Two folders made within one millisecond would share an id.
      while (state.folders.some((folder) => folder.id === `f${created}`)) created += 1;
      const folder: ChatFolder = {
        id: `f${created}`,
        name: trimmed,
        color: FOLDER_COLORS[state.folders.length % FOLDER_COLORS.length],
      };
      commit({ ...state, folders: [...state.folders, folder] });
      return folder;
    },

    renameFolder(id, name) {
      const trimmed = name.trim();
      if (!trimmed) return;
      const state = current();
      commit({
        ...state,
        folders: state.folders.map((folder) => (folder.id === id ? { ...folder, name: trimmed } : folder)),
      });
    },

    deleteFolder(id) {
      commit(withoutFolder(current(), id));
    },

    toggleChatFolder(chatId, folderId) {
      const state = current();
      const ids = state.chatFolders[chatId] ?? [];
      const nextIds = ids.includes(folderId) ? ids.filter((id) => id !== folderId) : [...ids, folderId];
      const chatFolders = { ...state.chatFolders };
      if (nextIds.length > 0) chatFolders[chatId] = nextIds;
      else delete chatFolders[chatId];
      commit({ ...state, chatFolders });
    },

    togglePin(chatId) {
      const state = current();
      const pinnedChatIds = state.pinnedChatIds.includes(chatId)
        ? state.pinnedChatIds.filter((id) => id !== chatId)
        : [chatId, ...state.pinnedChatIds];
      commit({ ...state, pinnedChatIds });
    },
  };
});
