import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DETACHED_PANE_PREFIX, usePaneContext } from '../../foundation/shell/paneContext';
import { useWideScreen } from '../../foundation/shell/useWideScreen';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { MessageSquarePlus, Plus } from 'lucide-react';
import { useShallow } from 'zustand/react/shallow';
import { useAuthStore } from '../../foundation/session';
import { formatBadge } from '../../foundation/shell/badge';
import { SCREEN_IDS } from '../../foundation/shell/routeTable';
import { preloadScreenWhenIdle } from '../../foundation/shell/screenRegistry';
import { chatPreview, chatTitle, counterpartOf } from '../chats/chatPresentation';
import { useChatOrganizeStore } from '../chats/chatOrganize';
import { useChatStore } from '../chats/chatStore';
import { useUnreadCounterStore } from '../../foundation/shell/unreadCounterStore';
import { bootstrapWorkContext, parseWorkDeepLink, withoutWorkLinkKeys, workLinkKey } from '../chats/workContext';
import { presenceLabel, presenceText } from '../realtime/presence';
import type { Chat } from '../types';
import { ChatRow } from '../components/ChatRow';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { FolderFilters } from '../components/FolderFilters';
import { StartConversationDialog } from '../components/StartConversationDialog';
import { chatListSections, type ChatListFilter, type ChatSectionId } from '../components/chatListSections';
import { useNow } from '../components/useNow';
import { useTranslate } from '../components/useTranslate';
import { startFirstLoad } from './chatWindowLifecycle';

const SECTION_LABELS: Record<Exclude<ChatSectionId, 'filtered'>, [string, string]> = {
  pinned: ['chat.pinnedSection', 'Pinned'],
  assistant: ['nav.aiAssistant', 'AI Assistant'],
  direct: ['nav.chats', 'Direct'],
  group: ['nav.groups', 'Groups'],
  channel: ['nav.channels', 'Channels'],
};

/**
 * Selects the chat and shows its thread. The messages are asked for first and
 * the thread is drawn as a transition, so that the request leaves before the
 * drawing starts instead of after it.
 */
export function useOpenChat() {
  const navigate = useNavigate();
  const pane = usePaneContext();
  const wide = useWideScreen();
  // In the main window's workspace a wide window opens the chat beside the list.
  const beside = wide && pane !== null && !pane.groupId.startsWith(DETACHED_PANE_PREFIX);
  return useCallback(
    (chat: Pick<Chat, 'id'>) => {
      void startFirstLoad(chat.id);
      // Selected at once, so that a message for it arriving while the thread is drawn counts as
      // read; its unread count is cleared by the thread, after the first paint.
      useChatStore.getState().preselectChat(chat.id);
      const show = () =>
        startTransition(() => {
          void navigate(`/chats/thread/${encodeURIComponent(chat.id)}`);
        });
      if (!beside) return show();
      void import('../workspace/documentToOpen').then((m) => {
        m.openChatBeside(chat.id);
        show();
      });
    },
    [navigate, beside],
  );
}

/** Unread counts of the list copied to the navigation counters. */
export function unreadMap(chats: readonly Chat[]): Record<string, number> {
  return Object.fromEntries(chats.map((chat) => [chat.id, chat.unreadCount]));
}

/** "/chats": every chat by section or filter, with folders, pins and the start-conversation dialog. */
export function ChatListScreen() {
  const { t } = useTranslation();
  const translate = useTranslate();
  const navigate = useNavigate();
  const openChat = useOpenChat();
  const now = useNow();
  const [searchParams, setSearchParams] = useSearchParams();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const chats = useChatStore((state) => state.chats);
  const loading = useChatStore((state) => state.loading);
  const organize = useChatOrganizeStore(
    useShallow((state) => ({
      folders: state.folders,
      chatFolders: state.chatFolders,
      pinnedChatIds: state.pinnedChatIds,
    })),
  );
  const [filter, setFilter] = useState<ChatListFilter>({ kind: 'all' });
  const [dialogOpen, setDialogOpen] = useState(false);
  const [confirming, setConfirming] = useState<Chat | null>(null);
  const handledLinks = useRef(new Set<string>());

  useEffect(() => {
    useChatOrganizeStore.getState().init(userId);
  }, [userId]);

  useEffect(() => {
    void useChatStore
      .getState()
      .loadChats()
      .catch(() => undefined);
  }, []);

  // A chat is where the list leads.
  useEffect(() => preloadScreenWhenIdle(SCREEN_IDS.chatThread), []);

  useEffect(() => {
    useUnreadCounterStore.getState().replaceAllChatUnread(unreadMap(chats));
  }, [chats]);

  // A work deep link opens its chat once the chat is listed, sends the context once, and leaves the address.
  useEffect(() => {
    const link = parseWorkDeepLink(searchParams);
    if (!link) return;
    const chat = chats.find((entry) => entry.id === link.chatId);
    if (!chat) return;
    const key = workLinkKey(link);
    if (handledLinks.current.has(key)) return;
    handledLinks.current.add(key);
    const other = counterpartOf(chat, userId)?.user;
    const counterpartName = other?.displayName || other?.username || chatTitle(chat, userId);
    setSearchParams(withoutWorkLinkKeys(searchParams), { replace: true });
    openChat(chat);
    void bootstrapWorkContext(chat, link.context, counterpartName).catch((error: unknown) =>
      console.error('[ChatList] Work context bootstrap failed', error),
    );
  }, [searchParams, chats, userId, setSearchParams, openChat]);

  const sections = useMemo(() => chatListSections(chats, filter, organize), [chats, filter, organize]);

  const onSectionAdd = (id: ChatSectionId) => {
    switch (id) {
      case 'assistant':
        void useChatStore
          .getState()
          .getOrCreateAssistantChat()
          .then(openChat)
          .catch(() => undefined);
        break;
      case 'direct':
        setDialogOpen(true);
        break;
      case 'group':
        navigate('/groups');
        break;
      case 'channel':
        navigate('/channels');
        break;
      default:
        break;
    }
  };

  const deleteFolder = (id: string) => {
    useChatOrganizeStore.getState().deleteFolder(id);
    if (filter.kind === 'folder' && filter.folderId === id) setFilter({ kind: 'all' });
  };

  const confirmRemove = async () => {
    const chat = confirming;
    setConfirming(null);
    if (!chat) return;
    try {
      if (chat.type === 'group' || chat.type === 'channel') {
        if (userId) await useChatStore.getState().removeMember(chat.id, userId);
      } else {
        await useChatStore.getState().deleteChat(chat.id);
      }
    } catch (error) {
      console.error('[ChatList] Failed to remove chat', error);
    }
  };

  const rowFor = (chat: Chat) => {
    const title = chatTitle(chat, userId);
    const preview = chatPreview(chat, userId, translate);
    const other = chat.type === 'direct' ? counterpartOf(chat, userId)?.user : undefined;
    const presence = chat.type === 'direct' ? presenceLabel(other, now) : null;
    return (
      <ChatRow
        key={chat.id}
        chat={chat}
        title={title}
        subtitle={presence ? `${presenceText(presence, translate)} • ${preview}` : preview}
        avatar={other?.avatar ?? null}
        online={presence?.online}
        pinned={organize.pinnedChatIds.includes(chat.id)}
        badge={formatBadge(chat.unreadCount)}
        folders={organize.folders}
        chatFolderIds={organize.chatFolders[chat.id] ?? []}
        onOpen={() => openChat(chat)}
        onTogglePin={() => useChatOrganizeStore.getState().togglePin(chat.id)}
        onToggleFolder={(folderId) => useChatOrganizeStore.getState().toggleChatFolder(chat.id, folderId)}
        onNewFolder={(name) => {
          const folder = useChatOrganizeStore.getState().addFolder(name);
          if (folder) useChatOrganizeStore.getState().toggleChatFolder(chat.id, folder.id);
        }}
        onRemove={() => setConfirming(chat)}
      />
    );
  };

  const leaving = confirming && (confirming.type === 'group' || confirming.type === 'channel');
  const confirmingTitle = confirming ? chatTitle(confirming, userId) : '';

  return (
    <div className="flex h-full min-h-0 flex-col bg-white dark:bg-gray-900">
      <div className="flex items-center justify-between border-b border-gray-200 px-4 py-3 dark:border-gray-700">
        <h1 className="text-lg font-semibold text-gray-900 dark:text-gray-100">{t('chat.title', 'Chats')}</h1>
        <button
          type="button"
          aria-label={t('chat.startConversation', 'Start Conversation')}
          onClick={() => setDialogOpen(true)}
          className="rounded-full p-2 text-blue-600 hover:bg-blue-50 dark:hover:bg-gray-800"
        >
          <MessageSquarePlus aria-hidden className="h-5 w-5" />
        </button>
      </div>
      <FolderFilters
        folders={organize.folders}
        filter={filter}
        onFilter={setFilter}
        onAddFolder={(name) => useChatOrganizeStore.getState().addFolder(name)}
        onRenameFolder={(id, name) => useChatOrganizeStore.getState().renameFolder(id, name)}
        onDeleteFolder={deleteFolder}
      />
      <div className="min-h-0 flex-1 overflow-y-auto">
        {chats.length === 0 && loading ? (
          <div role="status" aria-label={t('common.loading', 'Loading...')} className="flex justify-center p-8">
            <span className="h-8 w-8 animate-spin rounded-full border-4 border-blue-600 border-t-transparent" />
          </div>
        ) : chats.length === 0 ? (
          <div className="flex flex-col items-center gap-3 p-10 text-center">
            <p className="text-sm text-gray-500 dark:text-gray-400">
              {t('chat.emptyHint', 'Click + to start a conversation')}
            </p>
            <button
              type="button"
              onClick={() => setDialogOpen(true)}
              className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-700"
            >
              {t('chat.startConversation', 'Start Conversation')}
            </button>
          </div>
        ) : (
          sections.map((section) => (
            <section
              key={section.id}
              aria-label={section.id === 'filtered' ? undefined : t(...SECTION_LABELS[section.id])}
            >
              {section.id !== 'filtered' ? (
                <div className="flex items-center justify-between px-4 pb-1 pt-3">
                  <h2 className="text-xs font-semibold uppercase tracking-wide text-gray-500 dark:text-gray-400">
                    {t(...SECTION_LABELS[section.id])}
                  </h2>
                  {section.id !== 'pinned' ? (
                    <button
                      type="button"
                      aria-label={`+ ${t(...SECTION_LABELS[section.id])}`}
                      onClick={() => onSectionAdd(section.id)}
                      className="rounded p-0.5 text-gray-400 hover:bg-gray-100 hover:text-gray-700 dark:hover:bg-gray-800"
                    >
                      <Plus aria-hidden className="h-4 w-4" />
                    </button>
                  ) : null}
                </div>
              ) : null}
              {section.chats.length === 0 ? (
                <p className="px-4 py-2 text-sm text-gray-400">{t('chat.empty', 'Nothing here yet')}</p>
              ) : (
                <ul>{section.chats.map(rowFor)}</ul>
              )}
            </section>
          ))
        )}
      </div>
      {dialogOpen ? (
        <StartConversationDialog
          selfId={userId}
          onClose={() => setDialogOpen(false)}
          onOpened={(chat) => {
            setDialogOpen(false);
            openChat(chat);
          }}
        />
      ) : null}
      {confirming ? (
        <ConfirmDialog
          title={leaving ? t('chat.leaveConfirmTitle', 'Leave chat?') : t('chat.deleteConfirmTitle', 'Delete chat?')}
          message={
            leaving
              ? t('chat.leaveConfirmMessage', 'Leave «{{name}}»? You can rejoin later.', { name: confirmingTitle })
              : t('chat.deleteConfirmMessage', 'Delete «{{name}}»? This cannot be undone.', { name: confirmingTitle })
          }
          confirmLabel={leaving ? t('chat.leave', 'Leave') : t('common.delete', 'Delete')}
          onConfirm={() => void confirmRemove()}
          onCancel={() => setConfirming(null)}
        />
      ) : null}
    </div>
  );
}
