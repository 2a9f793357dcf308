import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams, useSearchParams } from 'react-router-dom';
import { ArrowLeft, FileText } from 'lucide-react';
import clsx from 'clsx';
import { getErrorMessage } from '../../foundation/http';
import { chatCache } from '../cache/chatCache';
import { fetchChat } from '../chats/chatApi';
import { chatTitle, normalizeChat } from '../chats/chatPresentation';
import { useAuthStore } from '../../foundation/session';
import { fetchHistoryPage } from '../messages/messageApi';
import { readableMessage } from '../messages/messageStore';
import { DEFAULT_PAGINATION, mergeById, sortMessages } from '../messages/windowMerge';
import type { Chat, Message } from '../types';
import { Avatar } from '../components/Avatar';
import { ImageViewer } from '../components/ImageViewer';
import { shortTime } from '../components/chatListSections';
import {
  DETAILS_TABS,
  detailsTab,
  imageMessages,
  pinnedMessages,
  sharedFileLinks,
  type DetailsTab,
} from './detailsRules';

const DETAILS_PAGE = 200;

async function readable(messages: Awaited<ReturnType<typeof fetchHistoryPage>>['data']): Promise<Message[]> {
  return Promise.all(messages.map((wire) => readableMessage(wire)));
}

function writeWindow(chatId: string, messages: Message[], hasMore: boolean): void {
  void chatCache
    .writeWindow({
      chatId,
      messages,
      // Offsets count from the newest end, so the chat screen's next older page starts after these.
      pagination: { ...DEFAULT_PAGINATION, offset: messages.length },
      hasMore,
      latestMessageId: messages.length > 0 ? messages[messages.length - 1].id : null,
      updatedAt: new Date(),
    })
    .catch(() => undefined);
}

/** "/chats/info/:chatId": overview, media, files and pinned messages of a group or channel. */
export function ChatInfoScreen() {
  const { chatId = '' } = useParams();
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const [searchParams, setSearchParams] = useSearchParams();
  const tab = detailsTab(searchParams.get('tab'));
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const [chat, setChat] = useState<Chat | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [messages, setMessages] = useState<Message[]>([]);
  const [viewerIndex, setViewerIndex] = useState<number | null>(null);
  const messagesRef = useRef<Message[]>([]);
  const hasMoreRef = useRef(false);

  const install = useCallback(
    (next: Message[], hasMore: boolean) => {
      messagesRef.current = next;
      hasMoreRef.current = hasMore;
      setMessages(next);
      writeWindow(chatId, next, hasMore);
    },
    [chatId],
  );

  useEffect(() => {
    let cancelled = false;
    setChat(null);
    setError(null);
    setMessages([]);
    messagesRef.current = [];
    void (async () => {
      const cached = await chatCache.findChatSummary(chatId).catch(() => null);
      if (cached && !cancelled) setChat((current) => current ?? normalizeChat(cached));
      try {
        const fresh = normalizeChat(await fetchChat(chatId));
        if (!cancelled) setChat(fresh);
      } catch (cause) {
        if (!cancelled) setError(getErrorMessage(cause, 'Failed to load details', 'error-first'));
      }
    })();
    void (async () => {
      const cachedWindow = await chatCache.readWindow(chatId).catch(() => null);
      if (cachedWindow && cachedWindow.messages.length > 0 && !cancelled && messagesRef.current.length === 0) {
        messagesRef.current = cachedWindow.messages;
        setMessages(cachedWindow.messages);
      }
      try {
        const page = await fetchHistoryPage(chatId, { limit: DETAILS_PAGE, offset: 0 });
        if (!page.success) throw new Error('Failed to load messages');
        const fetched = sortMessages(await readable(page.data));
        if (!cancelled) install(fetched, fetched.length === DETAILS_PAGE);
      } catch {
        // The tabs show what the cache had, or nothing.
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [chatId, install]);

  // Coming back to the window brings in what arrived meanwhile.
  useEffect(() => {
    const refresh = async () => {
      if (document.visibilityState === 'hidden') return;
      const newest = messagesRef.current[messagesRef.current.length - 1];
      try {
        const page = await fetchHistoryPage(chatId, {
          limit: DETAILS_PAGE,
          offset: 0,
          afterMessageId: newest?.id ?? null,
        });
        if (!page.success) return;
        const fetched = await readable(page.data);
        install(mergeById(messagesRef.current, fetched), hasMoreRef.current);
      } catch {
        // Kept as it is until the next focus.
      }
    };
    const onVisible = () => void refresh();
    window.addEventListener('focus', onVisible);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      window.removeEventListener('focus', onVisible);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [chatId, install]);

  const selectTab = (next: DetailsTab) => {
    const params = new URLSearchParams(searchParams);
    if (next === 'overview') params.delete('tab');
    else params.set('tab', next);
    setSearchParams(params, { replace: true });
  };

  const tabLabels: Record<DetailsTab, string> = {
    overview: t('chat.detailsScreen.overview', 'Overview'),
    media: t('chat.detailsScreen.media', 'Media'),
    files: t('chat.detailsScreen.files', 'Files'),
    pinned: t('chat.detailsScreen.pinned', 'Pinned'),
  };
  const roleLabel = (role: string, isOwner: boolean) =>
    isOwner || role === 'owner'
      ? t('chat.detailsScreen.roleOwner', 'Owner')
      : role === 'admin'
        ? t('chat.detailsScreen.roleAdmin', 'Admin')
        : t('chat.detailsScreen.roleMember', 'Member');
  const images = imageMessages(messages);
  const files = sharedFileLinks(messages);
  const pinned = pinnedMessages(messages);
  const owner = chat?.members.find((member) => member.userId === chat.creatorId);
  const memberName = (user: { displayName?: string | null; username?: string } | undefined, fallback: string) =>
    user?.displayName || user?.username || fallback;
  const created = chat ? new Date(chat.createdAt) : null;

  return (
    <div className="mx-auto flex h-full max-w-3xl flex-col overflow-y-auto">
      <div className="flex items-center gap-2 border-b border-gray-200 px-3 py-3 dark:border-gray-700">
        <button
          type="button"
          aria-label={t('common.back', 'Back')}
          onClick={() => navigate(-1)}
          className="rounded-full p-2 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800"
        >
          <ArrowLeft aria-hidden className="h-5 w-5" />
        </button>
        <h1 className="truncate text-lg font-semibold text-gray-900 dark:text-gray-100">
          {chat ? chatTitle(chat, userId) : t('chat.detailsScreen.title', 'Chat details')}
        </h1>
      </div>
      {error ? (
        <p
          role="alert"
          className="m-3 rounded-lg bg-red-50 p-3 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-300"
        >
          {error}
        </p>
      ) : null}
      <div role="tablist" className="flex gap-1 border-b border-gray-200 px-3 dark:border-gray-700">
        {DETAILS_TABS.map((value) => (
          <button
            key={value}
            type="button"
            role="tab"
            aria-selected={tab === value}
            onClick={() => selectTab(value)}
            className={clsx(
              'border-b-2 px-3 py-2 text-sm',
              tab === value
                ? 'border-blue-600 text-blue-700 dark:text-blue-300'
                : 'border-transparent text-gray-500 hover:text-gray-800 dark:hover:text-gray-200',
            )}
          >
            {tabLabels[value]}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="p-4">
        {tab === 'overview' && chat ? (
          <div className="space-y-4 text-sm">
            <p className="text-gray-700 dark:text-gray-300">
              {chat.description || t('chat.detailsScreen.defaultDescription', 'Group Description')}
            </p>
            {created && Number.isFinite(created.getTime()) ? (
              <p className="text-gray-500">
                {t('chat.detailsScreen.created', 'Created')}: {created.toLocaleDateString(i18n.language)}
              </p>
            ) : null}
            {owner ? (
              <p className="text-gray-500">
                {t('chat.detailsScreen.roleOwner', 'Owner')}: {memberName(owner.user, owner.userId)}
              </p>
            ) : null}
            <div>
              <h2 className="mb-2 font-semibold text-gray-900 dark:text-gray-100">
                {t('chat.members', 'Members')} ({chat.members.length})
              </h2>
              <ul className="space-y-2">
                {chat.members.map((member) => {
                  const name = memberName(member.user, member.userId);
                  return (
                    <li key={member.id || member.userId} className="flex items-center gap-3">
                      <Avatar name={name} src={member.user?.avatar} size="sm" />
                      <span className="flex-1 truncate text-gray-900 dark:text-gray-100">{name}</span>
                      <span className="rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-600 dark:bg-gray-800 dark:text-gray-300">
                        {roleLabel(member.role, member.userId === chat.creatorId)}
                      </span>
                    </li>
                  );
                })}
              </ul>
            </div>
          </div>
        ) : null}
        {tab === 'media' ? (
          images.length === 0 ? (
            <p className="text-sm text-gray-500">{t('chat.detailsScreen.noMedia', 'No media yet')}</p>
          ) : (
            <div className="grid grid-cols-3 gap-2">
              {images.map(({ message, url }, index) => (
                <button
                  key={message.id}
                  type="button"
                  onClick={() => setViewerIndex(index)}
                  className="aspect-square overflow-hidden rounded-lg bg-gray-100 dark:bg-gray-800"
                >
                  <img
                    src={url}
                    alt={t('chat.imageMessage', 'Image')}
                    loading="lazy"
                    className="h-full w-full object-cover"
                  />
                </button>
              ))}
            </div>
          )
        ) : null}
        {tab === 'files' ? (
          files.length === 0 ? (
            <p className="text-sm text-gray-500">{t('chat.detailsScreen.noFiles', 'No files yet')}</p>
          ) : (
            <ul className="space-y-2">
              {files.map((file) => (
                <li key={`${file.messageId}:${file.url}`}>
                  <a
                    href={file.url}
                    target="_blank"
                    rel="noopener noreferrer"
                    className="flex items-center gap-2 text-sm text-blue-700 hover:underline dark:text-blue-300"
                  >
                    <FileText aria-hidden className="h-4 w-4" />
                    {file.name}
                  </a>
                </li>
              ))}
            </ul>
          )
        ) : null}
        {tab === 'pinned' ? (
          pinned.length === 0 ? (
            <p className="text-sm text-gray-500">{t('chat.detailsScreen.noPinned', 'No pinned messages')}</p>
          ) : (
            <ul className="space-y-2">
              {pinned.map((message) => (
                <li key={message.id} className="rounded-lg border border-gray-200 p-2 text-sm dark:border-gray-700">
                  <p className="text-xs text-gray-500">
                    {message.user?.displayName || message.user?.username || ''} · {shortTime(message.createdAt)}
                  </p>
                  <p className="whitespace-pre-wrap break-words text-gray-900 dark:text-gray-100">{message.content}</p>
                </li>
              ))}
            </ul>
          )
        ) : null}
      </div>
      {viewerIndex !== null ? (
        <ImageViewer
          images={images.map(({ message, url }) => ({
            messageId: message.id,
            url,
            title: message.user?.displayName || message.user?.username || '',
            time: shortTime(message.createdAt),
          }))}
          startIndex={viewerIndex}
          onClose={() => setViewerIndex(null)}
        />
      ) : null}
    </div>
  );
}
