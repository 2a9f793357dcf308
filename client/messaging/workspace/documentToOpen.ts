// The document a route opens in the workspace. A document already open keeps
// the title its screen gave it (a chat's name), so that following a link to it
// again focuses it without renaming the tab back to the registry's title.
import { documentForRoute } from './documentRegistry';
import { findGroup, listGroups } from './layoutSanitize';
import { useWorkspaceStore } from './workspaceStore';
import type { WorkspaceDocument, WorkspaceLayout } from './workspaceTypes';

export function documentToOpen(layout: WorkspaceLayout, route: string): WorkspaceDocument | null {
  const document = documentForRoute(route);
  if (!document) return null;
  const open = layout.documents[document.id];
  return open ? { ...document, title: open.title } : document;
}

const CHAT_KIND = 'chat';

/**
 * Opens a chat beside the chat list: in a pane that already shows a chat
 * (the active pane if it does, else the first such pane); with none, the
 * active pane is split into a row and the new pane takes it.
 */
export function openChatBeside(chatId: string): void {
  const store = useWorkspaceStore.getState();
  const document = documentToOpen(store.layout, `/chats/thread/${encodeURIComponent(chatId)}`);
  if (!document) return;
  const { layout } = store;
  const holdsChat = (groupId: string) =>
    findGroup(layout, groupId)?.documentIds.some((id) => layout.documents[id]?.kind === CHAT_KIND) ?? false;
  const groups = listGroups(layout.root);
  const active = findGroup(layout, layout.activeGroupId) ?? groups[0] ?? null;
  let target = active && holdsChat(active.id) ? active.id : groups.find((group) => holdsChat(group.id))?.id;
  if (target === undefined && active) {
    store.splitGroup(active.id, 'row');
    target = useWorkspaceStore.getState().layout.activeGroupId ?? undefined;
  }
  useWorkspaceStore.getState().openOrFocusDocument(document, target);
}
