import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router-dom';
import { useAuthStore } from '../../foundation/session';
import { ChatCallBanner, chatCallStarter, MissedCallBubble } from '../../foundation/shell/chatAddons';
import { usePaneContext } from '../../foundation/shell/paneContext';
import { useWideScreen } from '../../foundation/shell/useWideScreen';
import { chatTitle, counterpartOf } from '../chats/chatPresentation';
import { useChatStore } from '../chats/chatStore';
import { forwardMode } from '../messages/forwarding';
import { useMessageStore } from '../messages/messageStore';
import { canShareMessage } from '../messages/shareLinks';
import { canTranslate } from '../messages/translation';
import { useChatHistoryRepairStart } from '../realtime/HistoryRepairRuntime';
import { useTypingSender, useTypingUsers } from '../realtime/typing';
import type { Chat, Message } from '../types';
import { ActionSheet, type SheetAction } from '../components/ActionSheet';
import { ChatHeader } from '../components/ChatHeader';
import { ForwardDialog } from '../components/ForwardDialog';
import { ImageViewer } from '../components/ImageViewer';
import { MessageBubble } from '../components/MessageBubble';
import { ShareLinkDialog } from '../components/ShareLinkDialog';
import { messageImageUrl } from '../components/messageText';
import { useChatWindowLifecycle } from './chatWindowLifecycle';
import { useFirstPaintSlice } from './firstPaint';
import { GestureHint } from './thread/GestureHint';
import { MessageRows } from './thread/MessageRows';
import { OlderMessagesButton } from './thread/OlderMessagesButton';
import { ThreadComposer } from './thread/ThreadComposer';
import { TypingLines } from './thread/TypingLines';
import { useChatEncryption } from './thread/useChatEncryption';
import { useChatMute } from './thread/useChatMute';
import { useChatReadOnOpen } from './thread/useChatReadOnOpen';
import { useComposerTarget } from './thread/useComposerTarget';
import { useForwarding } from './thread/useForwarding';
import { useImageViewer } from './thread/useImageViewer';
import { useMessageAuthors } from './thread/useMessageAuthors';
import { useMessageDeletion } from './thread/useMessageDeletion';
import { useMessageSharing } from './thread/useMessageSharing';
import { useMessageTranslation } from './thread/useMessageTranslation';
import { useReactionToggle } from './thread/useReactionToggle';
import { useThreadScroll } from './thread/useThreadScroll';
import { useThreadSearch } from './thread/useThreadSearch';

const EMPTY_MESSAGES: Message[] = [];

/** The chat a document shows: its `chatId` parameter inside a pane, else the route's. */
function useDocumentChatId(): string {
  const pane = usePaneContext();
  const { chatId = '' } = useParams();
  if (!pane) return chatId;
  const fromDocument = pane.document.params?.chatId;
  return typeof fromDocument === 'string' ? fromDocument : '';
}

/** The chat document: "/chats/thread/:chatId", in a workspace pane or on its own ("main"). */
export function ChatThreadScreen() {
  const { t } = useTranslation();
  const pane = usePaneContext();
  const chatId = useDocumentChatId();
  const chat = useChatStore((state) => state.chats.find((entry) => entry.id === chatId));
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const title = chat ? chatTitle(chat, userId) : null;
  const setTitle = pane?.setTitle;
  useEffect(() => {
    if (title !== null) setTitle?.(title);
  }, [title, setTitle]);

  if (chatId === '') return <ThreadNotice text={t('chat.document.missingChatId')} />;
  // A new chat starts with fresh transient state (targets, sheet, translations, viewer…).
  return chat ? (
    <ChatThread key={chat.id} chat={chat} surface={pane ? 'pane' : 'main'} active={pane?.isActive ?? true} />
  ) : (
    <UnlistedChat />
  );
}

function ThreadNotice({ text }: { text: string }) {
  return (
    <div className="flex h-full items-center justify-center p-6 text-sm text-gray-500 dark:text-gray-400" role="status">
      {text}
    </div>
  );
}

/** A chat the list does not hold (yet): the list is asked for once, then the chat is reported missing. */
function UnlistedChat() {
  const { t } = useTranslation();
  const loadingChats = useChatStore((state) => state.loading);
  const [askedForList, setAskedForList] = useState(false);

  useEffect(() => {
    if (askedForList) return;
    setAskedForList(true);
    void useChatStore
      .getState()
      .loadChats()
      .catch(() => undefined);
  }, [askedForList]);

  return <ThreadNotice text={loadingChats || !askedForList ? t('common.loading') : t('chat.document.unavailable')} />;
}

type ChatThreadProps = {
  chat: Chat;
  /** "pane" inside a workspace pane, "main" on its own. */
  surface: 'pane' | 'main';
  /** Whether its pane is the active one (always, outside a pane): the active chat is the selected one. */
  active: boolean;
};

function ChatThread({ chat, surface, active }: ChatThreadProps) {
  const chatId = chat.id;
  const { t } = useTranslation();
  const navigate = useNavigate();
  const wide = useWideScreen();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const typingSender = useTypingSender(chatId);
  const { typingUserIds, isAssistantThinking } = useTypingUsers(chatId);
  const messageWindow = useMessageStore((state) => state.chatWindows[chatId]);
  const messages = messageWindow?.messages ?? EMPTY_MESSAGES;
  const hasMore = messageWindow?.hasMore ?? true;
  const loaded = useChatWindowLifecycle(chatId);
  const lastMessageId = messages.length > 0 ? messages[messages.length - 1].id : null;
  useChatReadOnOpen(chatId, lastMessageId, loaded, active);
  useChatHistoryRepairStart(chat, loaded, messages.length);

  const byId = useMemo(() => new Map(messages.map((message) => [message.id, message])), [messages]);
  const search = useThreadSearch(messages);
  const visible = useFirstPaintSlice(search.found);
  const scroll = useThreadScroll({
    chatId,
    messageCount: messages.length,
    hasOlder: hasMore,
    drawn: visible,
  });
  const authors = useMessageAuthors(chat.members);
  const { muted, toggleMute } = useChatMute(chatId);
  const encryption = useChatEncryption(chat);
  const target = useComposerTarget(chatId, userId, byId);
  const { deleting, startDelete } = useMessageDeletion(userId, target.forget);
  const reactions = useReactionToggle();
  const translation = useMessageTranslation();
  const sharing = useMessageSharing();
  const { forwarding, startForward, closeForward } = useForwarding(byId);
  const viewer = useImageViewer(messages);
  const [sheetId, setSheetId] = useState<string | null>(null);

  const { replyTarget, editTarget } = target;
  const sheetMessage = sheetId ? byId.get(sheetId) : undefined;
  const sheetActions: Record<SheetAction, (message: Message) => void> = {
    reply: target.startReply,
    edit: target.startEdit,
    delete: startDelete,
    translate: (message) => void translation.toggle(message),
    forward: startForward,
    share: (message) => void sharing.share(message),
  };

  const goBack = useCallback(() => navigate('/chats'), [navigate]);
  const startCall = chatCallStarter();
  const onStartCall = useMemo(() => (startCall ? () => startCall(chatId) : undefined), [startCall, chatId]);
  const counterpart = chat.type === 'direct' ? counterpartOf(chat, userId) : undefined;
  const showOlder = !search.searchOpen && messages.length > 0 && hasMore;

  return (
    <div className="flex h-full min-h-0 flex-col bg-gray-50 dark:bg-gray-950" data-chat-surface={surface}>
      <ChatHeader
        chat={chat}
        title={chatTitle(chat, userId)}
        counterpart={counterpart?.user}
        counterpartId={counterpart?.userId}
        muted={muted}
        showBack={!wide}
        searchOpen={search.searchOpen}
        searchText={search.searchText}
        onBack={goBack}
        onToggleMute={toggleMute}
        onToggleSearch={search.toggleSearch}
        onSearchText={search.setSearchText}
        encrypted={encryption.encrypted}
        canEnableEncryption={encryption.canEnable}
        enablingEncryption={encryption.enabling}
        onEnableEncryption={encryption.enable}
        onStartCall={onStartCall}
      />
      <ChatCallBanner chatId={chatId} />
      <GestureHint />
      <div
        ref={scroll.listRef}
        onScroll={scroll.onScroll}
        className="min-h-0 flex-1 overflow-y-auto py-2"
        data-testid="message-list"
      >
        <div ref={scroll.contentRef}>
          {showOlder ? <OlderMessagesButton loading={scroll.loadingOlder} onLoad={scroll.onLoadOlder} /> : null}
          {!loaded && messages.length === 0 ? (
            <p role="status" className="p-4 text-center text-sm text-gray-500">
              {t('common.loading')}
            </p>
          ) : null}
          {loaded && messages.length === 0 ? (
            <p className="p-4 text-center text-sm text-gray-500">{t('chat.noMessagesYet')}</p>
          ) : null}
          <MessageRows
            scrollerRef={scroll.listRef}
            messages={visible}
            focusId={scroll.highlightId}
            renderMessage={(message) =>
              message.type === 'call_missed' ? (
                <div id={`message-${message.id}`}>
                  <MissedCallBubble message={message} />
                </div>
              ) : (
                <MessageBubble
                  message={message}
                  isOwn={message.userId === userId}
                  showSender={chat.type !== 'direct'}
                  senderName={authors.senderName(message)}
                  senderAvatar={authors.senderAvatar(message)}
                  reply={authors.replyPreview(message, byId)}
                  highlighted={scroll.highlightId === message.id}
                  deleting={deleting.has(message.id)}
                  imageUrl={messageImageUrl(message)}
                  translation={translation.bubbleView(message.id)}
                  pickerOpen={reactions.pickerId === message.id}
                  reactionBusy={reactions.busy.has(message.id)}
                  onJumpTo={scroll.jumpTo}
                  onOpenActions={setSheetId}
                  onReply={target.startReply}
                  onEdit={target.startEdit}
                  onDelete={startDelete}
                  onOpenImage={viewer.openImage}
                  onToggleReaction={reactions.toggle}
                  onPickerChange={reactions.setPickerId}
                />
              )
            }
          />
          <TypingLines assistantThinking={isAssistantThinking} typingNames={typingUserIds.map(authors.memberName)} />
        </div>
      </div>
      <ThreadComposer
        chat={chat}
        encrypted={encryption.encrypted}
        editTarget={editTarget}
        replyTarget={replyTarget}
        replyToId={target.replyToId}
        authors={authors}
        typing={typingSender}
        onCancelEdit={target.cancelEdit}
        onCancelReply={target.cancelReply}
        onSubmit={target.submit}
      />
      {sheetMessage ? (
        <ActionSheet
          isOwn={sheetMessage.userId === userId}
          forwardable={forwardMode(sheetMessage) !== null}
          shareable={canShareMessage(sheetMessage)}
          translatable={canTranslate(sheetMessage, messageImageUrl(sheetMessage) !== null)}
          translation={translation.sheetView(sheetMessage.id)}
          sharing={sharing.sharingId === sheetMessage.id}
          onAction={(action) => sheetActions[action](sheetMessage)}
          onClose={() => setSheetId(null)}
        />
      ) : null}
      {forwarding ? <ForwardDialog message={forwarding} onClose={closeForward} /> : null}
      {sharing.openShare ? (
        <ShareLinkDialog
          share={sharing.openShare.share}
          url={sharing.openShare.url}
          previewText={sharing.openShare.preview}
          onClose={sharing.closeShare}
        />
      ) : null}
      {viewer.viewerIndex !== null && viewer.images.length > 0 ? (
        <ImageViewer images={viewer.images} startIndex={viewer.viewerIndex} onClose={viewer.closeViewer} />
      ) : null}
    </div>
  );
}
