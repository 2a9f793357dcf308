import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router-dom';
import { PhoneMissed, X } from 'lucide-react';
import { useAuthStore } from '../../foundation/session';
import { showError, showInfo, showSuccess, showToast } from '../../foundation/toast';
import { chatCache } from '../cache/chatCache';
import { chatTitle, counterpartOf } from '../chats/chatPresentation';
import { useChatStore } from '../chats/chatStore';
import { isChatMuted, toggleChatMuted } from '../chats/muteMap';
import { useUnreadCounterStore } from '../chats/unreadCounterStore';
import { forwardMode, forwardPreviewText } from '../messages/forwarding';
import { REACTION_UPDATE_FAILED, toggleReaction as toggleReactionOnService } from '../messages/reactions';
import {
  SHARE_TEXTS,
  canShareMessage,
  createShareLink,
  deliverShareLink,
  type MessageShare,
} from '../messages/shareLinks';
import {
  TRANSLATION_ERROR_MS,
  canTranslate,
  createMessageTranslations,
  translationTarget,
} from '../messages/translation';
import { useMessageStore } from '../messages/messageStore';
import { useChatHistoryRepairStart } from '../realtime/HistoryRepairRuntime';
import { useTypingSender, useTypingUsers } from '../realtime/typing';
import type { Chat, Message, MessageWindow } from '../types';
import { ActionSheet, type SheetAction, type TranslationView } from '../components/ActionSheet';
import { ChatHeader } from '../components/ChatHeader';
import { Composer } from '../components/Composer';
import { ImageViewer, type ViewerImage } from '../components/ImageViewer';
import { MessageBubble, type ReplyPreview } from '../components/MessageBubble';
import { ForwardDialog } from '../components/ForwardDialog';
import { ShareLinkDialog } from '../components/ShareLinkDialog';
import { messageImageUrl } from '../components/messageText';
import { shortTime } from '../components/chatListSections';
import { useCoarsePointer } from '../components/useCoarsePointer';
import { useWideScreen } from '../../foundation/shell/useWideScreen';
import { useChatWindowLifecycle } from './chatWindowLifecycle';
import { useFirstPaintSlice } from './firstPaint';
import { AttachImageButton } from './thread/AttachImageButton';
import { useThreadScroll } from './thread/useThreadScroll';
import { searchMessages, typingLine, userName } from './threadRules';

const DELETE_ANIMATION_MS = 180;
const GESTURE_HINT_KEY = 'chat-gestures-onboarding-seen';

const EMPTY_MESSAGES: Message[] = [];

function readHintSeen(): boolean {
  try {
    return localStorage.getItem(GESTURE_HINT_KEY) === '1';
  } catch {
    return true;
  }
}

/** "/chats/thread/:chatId": the open chat. */
export function ChatThreadScreen() {
  const { chatId = '' } = useParams();
  const { t } = useTranslation();
  const chat = useChatStore((state) => state.chats.find((entry) => entry.id === chatId));
  const loadingChats = useChatStore((state) => state.loading);
  const [askedForList, setAskedForList] = useState(false);

  useEffect(() => {
    if (chat || askedForList) return;
    setAskedForList(true);
    void useChatStore
      .getState()
      .loadChats()
      .catch(() => undefined);
  }, [chat, askedForList]);

  if (!chat) {
    return (
      <div
        className="flex h-full items-center justify-center p-6 text-sm text-gray-500 dark:text-gray-400"
        role="status"
      >
        {loadingChats || !askedForList ? t('common.loading', 'Loading...') : t('chat.notFound', 'Chat not found')}
      </div>
    );
  }
  // A new chat starts with fresh transient state (targets, sheet, translations, viewer…).
  return <ChatThread key={chat.id} chat={chat} />;
}

function ChatThread({ chat }: { chat: Chat }) {
  const chatId = chat.id;
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const wide = useWideScreen();
  const touch = useCoarsePointer();
  const user = useAuthStore((state) => state.user);
  const userId = user?.id ?? null;
  const typingSender = useTypingSender(chatId);
  const { typingUserIds, isAssistantThinking } = useTypingUsers(chatId);
  const messageWindow: MessageWindow | undefined = useMessageStore((state) => state.chatWindows[chatId]);
  const messages = messageWindow?.messages ?? EMPTY_MESSAGES;
  const hasMore = messageWindow?.hasMore ?? true;
  const loaded = useChatWindowLifecycle(chatId);
  useChatHistoryRepairStart(chat, loaded, messages.length);

  const [replyToId, setReplyToId] = useState<string | null>(null);
  const [editId, setEditId] = useState<string | null>(null);
  const [sheetId, setSheetId] = useState<string | null>(null);
  const [pickerId, setPickerId] = useState<string | null>(null);
  const [reactionBusy, setReactionBusy] = useState<ReadonlySet<string>>(new Set());
  const [deleting, setDeleting] = useState<ReadonlySet<string>>(new Set());
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchText, setSearchText] = useState('');
  const [viewerIndex, setViewerIndex] = useState<number | null>(null);
  const translations = useRef(createMessageTranslations());
  const [, translationChanged] = useReducer((version: number) => version + 1, 0);
  const [translating, setTranslating] = useState<ReadonlySet<string>>(new Set());
  const [keptTranslations, setKeptTranslations] = useState<ReadonlySet<string>>(new Set());
  const [forwardId, setForwardId] = useState<string | null>(null);
  const [sharingId, setSharingId] = useState<string | null>(null);
  const [openShare, setOpenShare] = useState<{ share: MessageShare; url: string; preview: string | undefined } | null>(
    null,
  );
  const [muted, setMuted] = useState(() => isChatMuted(chatId));
  const [hintSeen, setHintSeen] = useState(readHintSeen);

  const language = translationTarget(i18n.language);

  const counterpart = chat.type === 'direct' ? counterpartOf(chat, userId) : undefined;
  const title = chatTitle(chat, userId);
  const byId = useMemo(() => new Map(messages.map((message) => [message.id, message])), [messages]);
  const found = useMemo(
    () => (searchOpen ? searchMessages(messages, searchText) : messages),
    [messages, searchOpen, searchText],
  );
  const visible = useFirstPaintSlice(found);
  const scroll = useThreadScroll({
    chatId,
    messageCount: messages.length,
    hasOlder: hasMore,
    drawn: visible,
    typingUserIds,
    assistantThinking: isAssistantThinking,
  });
  const lastMessageId = messages.length > 0 ? messages[messages.length - 1].id : null;

  // Opening the chat: it is the one read now.
  useEffect(() => {
    useChatStore.getState().selectChat(chatId);
    useUnreadCounterStore.getState().clearChatUnread(chatId);
    void useChatStore
      .getState()
      .markChatAsRead(chatId)
      .catch(() => undefined);
  }, [chatId]);

  // Read state follows the newest message of the window.
  useEffect(() => {
    void chatCache
      .writeReadState(chatId, { lastReadAt: new Date(), lastReadMessageId: lastMessageId })
      .catch(() => undefined);
  }, [chatId, lastMessageId]);

  const startReply = useCallback((message: Message) => {
    setEditId(null);
    setReplyToId(message.id);
  }, []);
  const startEdit = useCallback(
    (message: Message) => {
      if (message.userId !== userId) return;
      setReplyToId(null);
      setEditId(message.id);
    },
    [userId],
  );

  const removeMark = (messageId: string) =>
    setDeleting((current) => {
      const next = new Set(current);
      next.delete(messageId);
      return next;
    });

  const startDelete = useCallback(
    (message: Message) => {
      if (message.userId !== userId) return;
      setDeleting((current) => new Set(current).add(message.id));
      setTimeout(() => {
        useMessageStore
          .getState()
          .deleteMessage(message.id)
          .then(() => {
            setReplyToId((current) => (current === message.id ? null : current));
            setEditId((current) => (current === message.id ? null : current));
          })
          .catch((error: unknown) => {
            removeMark(message.id);
            console.error('[ChatThread] Failed to delete message', error);
          });
      }, DELETE_ANIMATION_MS);
    },
    [userId],
  );

  const toggleReaction = useCallback(
    async (message: Message, emoji: string) => {
      setReactionBusy((current) => new Set(current).add(message.id));
      try {
        if (await toggleReactionOnService(message, emoji)) setPickerId(null);
      } catch {
        showError(t('chat.reactions.updateFailed', REACTION_UPDATE_FAILED));
      } finally {
        setReactionBusy((current) => {
          const next = new Set(current);
          next.delete(message.id);
          return next;
        });
      }
    },
    [t],
  );

  const translationKey = (messageId: string) => `${messageId}|${language}`;
  const translationView = (messageId: string): TranslationView => {
    if (translating.has(messageId)) return 'loading';
    if (translations.current.shownText(messageId) !== null) return 'shown';
    return keptTranslations.has(translationKey(messageId)) ? 'kept' : 'none';
  };

  const toggleTranslation = async (message: Message) => {
    if (translating.has(message.id)) return;
    const key = translationKey(message.id);
    setTranslating((current) => new Set(current).add(message.id));
    const result = await translations.current.toggle(message.id, language);
    setTranslating((current) => {
      const next = new Set(current);
      next.delete(message.id);
      return next;
    });
    if (result.kind === 'shown') setKeptTranslations((current) => new Set(current).add(key));
    if (result.kind === 'failed') showToast(result.error, 'error', TRANSLATION_ERROR_MS);
    translationChanged();
  };

  const shareMessage = async (message: Message) => {
    if (sharingId) return;
    setSharingId(message.id);
    try {
      const { share, url } = await createShareLink(message);
      const preview = forwardPreviewText(message);
      const delivery = await deliverShareLink(url, preview).catch((error: unknown) => {
        showError(error instanceof Error ? error.message : SHARE_TEXTS.copyFailed);
        return null;
      });
      if (delivery === 'copied') showSuccess(t('chat.share.copied', SHARE_TEXTS.copied));
      setOpenShare({ share, url, preview });
    } catch (error) {
      showError(error instanceof Error && error.message ? error.message : SHARE_TEXTS.createFailed);
    } finally {
      setSharingId(null);
    }
  };

  const onSheetAction = (action: SheetAction) => {
    const message = sheetId ? byId.get(sheetId) : undefined;
    if (!message) return;
    switch (action) {
      case 'reply':
        startReply(message);
        break;
      case 'edit':
        startEdit(message);
        break;
      case 'delete':
        startDelete(message);
        break;
      case 'translate':
        void toggleTranslation(message);
        break;
      case 'forward':
        setForwardId(message.id);
        break;
      case 'share':
        void shareMessage(message);
        break;
    }
  };

  const images: ViewerImage[] = useMemo(
    () =>
      messages.flatMap((message) => {
        const url = messageImageUrl(message);
        return url
          ? [
              {
                messageId: message.id,
                url,
                title: userName(message.user, t('common.unknown', 'Unknown')),
                time: shortTime(message.createdAt),
              },
            ]
          : [];
      }),
    [messages, t],
  );
  const imagesRef = useRef(images);
  useEffect(() => {
    imagesRef.current = images;
  }, [images]);
  const openImage = useCallback(
    (messageId: string) =>
      setViewerIndex(
        Math.max(
          0,
          imagesRef.current.findIndex((image) => image.messageId === messageId),
        ),
      ),
    [],
  );
  const onToggleReaction = useCallback(
    (message: Message, emoji: string) => void toggleReaction(message, emoji),
    [toggleReaction],
  );

  const memberName = (id: string): string => {
    const member = chat.members.find((entry) => entry.userId === id);
    return member?.user?.displayName || member?.user?.username || id;
  };
  const senderName = (message: Message): string =>
    message.userId === 'assistant'
      ? t('nav.aiAssistant', 'AI Assistant')
      : userName(message.user, memberName(message.userId));
  const senderAvatar = (message: Message): string | null =>
    message.user?.avatar ?? chat.members.find((member) => member.userId === message.userId)?.user?.avatar ?? null;

  const replyPreview = (message: Message): ReplyPreview | null => {
    if (!message.replyToId) return null;
    const target = byId.get(message.replyToId);
    return {
      messageId: message.replyToId,
      authorName: target ? senderName(target) : null,
      authorAvatar: target ? senderAvatar(target) : null,
      text: target ? (messageImageUrl(target) ? t('chat.imageMessage', 'Image') : target.content) : '',
    };
  };

  const replyTarget = replyToId ? byId.get(replyToId) : undefined;
  const editTarget = editId ? byId.get(editId) : undefined;
  const sheetMessage = sheetId ? byId.get(sheetId) : undefined;

  const submit = async (text: string) => {
    if (editTarget) {
      await useMessageStore.getState().updateMessage(editTarget.id, text);
      setEditId(null);
      return;
    }
    await useMessageStore.getState().sendMessage(chatId, text, replyTarget?.id ?? null);
    setReplyToId(null);
  };

  const toggleMute = () => {
    const next = toggleChatMuted(chatId);
    setMuted(next);
    showInfo(next ? t('chat.chatMuted', 'Chat muted') : t('chat.chatUnmuted', 'Chat unmuted'));
  };

  const dismissHint = () => {
    setHintSeen(true);
    try {
      localStorage.setItem(GESTURE_HINT_KEY, '1');
    } catch {
      // Unavailable storage: the hint comes back next time.
    }
  };

  const typingNames = typingUserIds.map(memberName);
  const showOlder = !searchOpen && messages.length > 0 && hasMore;

  return (
    <div className="flex h-full min-h-0 flex-col bg-gray-50 dark:bg-gray-950">
      <ChatHeader
        chat={chat}
        title={title}
        counterpart={counterpart?.user}
        counterpartId={counterpart?.userId}
        muted={muted}
        showBack={!wide}
        searchOpen={searchOpen}
        searchText={searchText}
        onBack={() => navigate('/chats')}
        onToggleMute={toggleMute}
        onToggleSearch={() => {
          setSearchOpen((open) => !open);
          setSearchText('');
        }}
        onSearchText={setSearchText}
      />
      {touch && !hintSeen ? (
        <div className="flex items-center gap-2 bg-blue-50 px-3 py-1.5 text-xs text-blue-800 dark:bg-blue-950/50 dark:text-blue-200">
          <span className="flex-1">
            {t('chat.gestureHint', 'Свайп вправо — ответ, свайп влево — редактировать, long-press — меню действий.')}
          </span>
          <button type="button" aria-label={t('common.close', 'Close')} onClick={dismissHint} className="rounded p-1">
            <X aria-hidden className="h-3 w-3" />
          </button>
        </div>
      ) : null}
      <div
        ref={scroll.listRef}
        onScroll={scroll.onScroll}
        className="min-h-0 flex-1 overflow-y-auto py-2"
        data-testid="message-list"
      >
        {showOlder ? (
          <div className="flex justify-center py-2">
            <button
              type="button"
              disabled={scroll.loadingOlder}
              onClick={scroll.onLoadOlder}
              className="rounded-full bg-white px-3 py-1 text-xs text-blue-700 shadow-sm hover:bg-blue-50 disabled:opacity-60 dark:bg-gray-800 dark:text-blue-300"
            >
              {scroll.loadingOlder
                ? t('chat.loadingOlderMessages', 'Loading older messages...')
                : t('chat.loadOlderMessages', 'Load older messages')}
            </button>
          </div>
        ) : null}
        {!loaded && messages.length === 0 ? (
          <p role="status" className="p-4 text-center text-sm text-gray-500">
            {t('common.loading', 'Loading...')}
          </p>
        ) : null}
        {loaded && messages.length === 0 ? (
          <p className="p-4 text-center text-sm text-gray-500">{t('chat.noMessagesYet', 'No messages yet')}</p>
        ) : null}
        {visible.map((message) =>
          message.type === 'call_missed' ? (
            <div key={message.id} id={`message-${message.id}`} className="flex justify-center py-1">
              <span className="flex items-center gap-1 rounded-full bg-red-50 px-3 py-1 text-xs text-red-700 dark:bg-red-950/40 dark:text-red-300">
                <PhoneMissed aria-hidden className="h-3 w-3" />
                {t('chat.missedCall', 'Missed call')} · {shortTime(message.createdAt)}
              </span>
            </div>
          ) : (
            <MessageBubble
              key={message.id}
              message={message}
              isOwn={message.userId === userId}
              showSender={chat.type !== 'direct'}
              senderName={senderName(message)}
              senderAvatar={senderAvatar(message)}
              reply={replyPreview(message)}
              highlighted={scroll.highlightId === message.id}
              deleting={deleting.has(message.id)}
              imageUrl={messageImageUrl(message)}
              translation={(() => {
                if (translating.has(message.id) && !keptTranslations.has(translationKey(message.id)))
                  return { state: 'loading' };
                const text = translations.current.shownText(message.id);
                return text === null ? null : { state: 'shown', text };
              })()}
              pickerOpen={pickerId === message.id}
              reactionBusy={reactionBusy.has(message.id)}
              onJumpTo={scroll.jumpTo}
              onOpenActions={setSheetId}
              onReply={startReply}
              onEdit={startEdit}
              onDelete={startDelete}
              onOpenImage={openImage}
              onToggleReaction={onToggleReaction}
              onPickerChange={setPickerId}
            />
          ),
        )}
        {isAssistantThinking ? (
          <p className="px-4 py-1 text-xs italic text-gray-500">{t('chat.aiThinking', 'ИИ обдумывает ответ...')}</p>
        ) : null}
        {typingNames.length > 0 ? (
          <p className="px-4 py-1 text-xs italic text-gray-500" aria-live="polite">
            {typingLine(typingNames, t('chat.userTyping', 'печатает'), t('chat.usersTyping', 'печатают'))}
          </p>
        ) : null}
      </div>
      <Composer
        placeholder={
          chat.type === 'assistant'
            ? t('chat.askAssistant', 'Ask AI assistant...')
            : t('chat.typeMessage', 'Type a message...')
        }
        editing={editTarget ? { messageId: editTarget.id, content: editTarget.content } : null}
        replyTo={
          replyTarget
            ? {
                authorName: senderName(replyTarget),
                text: messageImageUrl(replyTarget) ? t('chat.imageMessage', 'Image') : replyTarget.content,
              }
            : null
        }
        onCancelEdit={() => setEditId(null)}
        onCancelReply={() => setReplyToId(null)}
        onSubmit={submit}
        typing={typingSender}
        attachments={
          <AttachImageButton
            chatId={chatId}
            encrypted={chat.e2eeEnabled === true}
            replyToId={replyToId}
            onSent={() => setReplyToId(null)}
          />
        }
      />
      {sheetMessage ? (
        <ActionSheet
          isOwn={sheetMessage.userId === userId}
          forwardable={forwardMode(sheetMessage) !== null}
          shareable={canShareMessage(sheetMessage)}
          translatable={canTranslate(sheetMessage, messageImageUrl(sheetMessage) !== null)}
          translation={translationView(sheetMessage.id)}
          sharing={sharingId === sheetMessage.id}
          onAction={onSheetAction}
          onClose={() => setSheetId(null)}
        />
      ) : null}
      {forwardId && byId.get(forwardId) ? (
        <ForwardDialog message={byId.get(forwardId) as Message} onClose={() => setForwardId(null)} />
      ) : null}
      {openShare ? (
        <ShareLinkDialog
          share={openShare.share}
          url={openShare.url}
          previewText={openShare.preview}
          onClose={() => setOpenShare(null)}
        />
      ) : null}
      {viewerIndex !== null && images.length > 0 ? (
        <ImageViewer images={images} startIndex={viewerIndex} onClose={() => setViewerIndex(null)} />
      ) : null}
    </div>
  );
}
