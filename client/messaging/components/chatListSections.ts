// Which chats the chat list shows under each filter, and in which sections.
import type { Chat } from '../types';

export type ChatListFilter = { kind: 'all' } | { kind: 'pinned' } | { kind: 'folder'; folderId: string };

export type ChatSectionId = 'pinned' | 'assistant' | 'direct' | 'group' | 'channel' | 'filtered';

export interface ChatSection {
  id: ChatSectionId;
  chats: Chat[];
}

export interface ChatOrganizeView {
  pinnedChatIds: readonly string[];
  chatFolders: Readonly<Record<string, readonly string[]>>;
}

export const TYPE_SECTIONS = ['assistant', 'direct', 'group', 'channel'] as const;
export type TypeSectionId = (typeof TYPE_SECTIONS)[number];

function pinnedInPinOrder(chats: readonly Chat[], pinnedChatIds: readonly string[]): Chat[] {
  const byId = new Map(chats.map((chat) => [chat.id, chat]));
  return pinnedChatIds.flatMap((id) => {
    const chat = byId.get(id);
    return chat ? [chat] : [];
  });
}

/**
 * "All": a pinned section when something is pinned, then one section per
 * chat type (always present, possibly empty; pinned chats appear there too).
 * "Pinned" and a folder: one section, pin order and list order respectively.
 */
export function chatListSections(
  chats: readonly Chat[],
  filter: ChatListFilter,
  organize: ChatOrganizeView,
): ChatSection[] {
  switch (filter.kind) {
    case 'pinned':
      return [{ id: 'filtered', chats: pinnedInPinOrder(chats, organize.pinnedChatIds) }];
    case 'folder':
      return [
        { id: 'filtered', chats: chats.filter((chat) => organize.chatFolders[chat.id]?.includes(filter.folderId)) },
      ];
    case 'all': {
      const pinned = pinnedInPinOrder(chats, organize.pinnedChatIds);
      const sections: ChatSection[] = pinned.length > 0 ? [{ id: 'pinned', chats: pinned }] : [];
      for (const type of TYPE_SECTIONS) sections.push({ id: type, chats: chats.filter((chat) => chat.type === type) });
      return sections;
    }
  }
}

export const ROW_MENU_HEIGHT_PX = 260;

/** The row menu opens below the row, or above it when 260 pixels below would leave the window. */
export function rowMenuPlacement(rowBottom: number, windowHeight: number): 'below' | 'above' {
  return rowBottom + ROW_MENU_HEIGHT_PX > windowHeight ? 'above' : 'below';
}

/** "HH:MM" of a time, or "" for none. */
export function shortTime(value: string | Date | null | undefined): string {
  if (!value) return '';
  const date = value instanceof Date ? value : new Date(value);
  if (!Number.isFinite(date.getTime())) return '';
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
}
