import { memo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Forward, MoreHorizontal, Pencil, Reply, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import { isForwardedFrom } from '../messages/forwarding';
import { readReactions } from '../messages/reactions';
import type { Message } from '../types';
import { LazyMarkdownText as MarkdownText } from './LazyMarkdownText';
import { ReactionsBar } from './ReactionsBar';
import { isUnreadableSealed } from '../crypto/messageCrypto';
import { emojiOnlySize, hasMarkdownMarkers, withoutUrls, type EmojiSize } from './messageText';
import { shortTime } from './chatListSections';
import { useBubbleGestures } from './bubbleGestures';
import { Avatar } from './Avatar';

export interface ReplyPreview {
  messageId: string;
  authorName: string | null;
  authorAvatar: string | null;
  text: string;
}

export interface BubbleTranslation {
  state: 'loading' | 'shown';
  text?: string;
}

export type BubbleCallbacks = {
  onJumpTo: (messageId: string) => void;
  onOpenActions: (messageId: string) => void;
  onReply: (message: Message) => void;
  onEdit: (message: Message) => void;
  onDelete: (message: Message) => void;
  onOpenImage: (messageId: string) => void;
  onToggleReaction: (message: Message, emoji: string) => void;
  onPickerChange: (messageId: string | null) => void;
};

type Props = BubbleCallbacks & {
  message: Message;
  isOwn: boolean;
  /** Group and channel bubbles name their author; direct chats need not. */
  showSender: boolean;
  senderName: string;
  senderAvatar: string | null;
  reply: ReplyPreview | null;
  highlighted: boolean;
  deleting: boolean;
  imageUrl: string | null;
  translation: BubbleTranslation | null;
  pickerOpen: boolean;
  reactionBusy: boolean;
};

/** Messages whose cards are not part of this client yet; they show their text as one plain line. */
export function isPlainLineMessage(message: Message): boolean {
  const type = message.type ?? 'text';
  const metadata = message.metadata ?? {};
  return (
    type === 'file' ||
    type === 'cloud_file' ||
    type === 'order_context' ||
    metadata.transaction !== undefined ||
    metadata.assistantAction !== undefined
  );
}

const EMOJI_SIZE_CLASS: Record<EmojiSize, string> = {
  single: 'text-6xl leading-tight',
  few: 'text-4xl leading-tight',
  many: 'text-3xl leading-tight',
};

function MessageText({ text }: { text: string }) {
  const emojiSize = emojiOnlySize(text);
  if (emojiSize) return <p className={EMOJI_SIZE_CLASS[emojiSize]}>{text}</p>;
  if (hasMarkdownMarkers(text)) return <MarkdownText text={text} />;
  return <p className="whitespace-pre-wrap break-words">{text}</p>;
}

function BubbleImage({ url, onOpen }: { url: string; onOpen: () => void }) {
  const { t } = useTranslation();
  const [failed, setFailed] = useState(false);
  if (failed) return <p className="text-sm italic text-red-500">{t('chat.imageLoadFailed', 'Failed to load image')}</p>;
  return (
    <button type="button" onClick={onOpen} className="block overflow-hidden rounded-lg">
      <img
        src={url}
        alt={t('chat.imageMessage', 'Image')}
        loading="lazy"
        onError={() => setFailed(true)}
        className="max-h-80 max-w-full object-cover"
      />
    </button>
  );
}

function LinkPreviewCard({ preview }: { preview: Record<string, unknown> }) {
  const { t } = useTranslation();
  const url = typeof preview.url === 'string' ? preview.url : '';
  if (!/^https?:\/\//i.test(url)) return null;
  const text = (key: string) => (typeof preview[key] === 'string' ? (preview[key] as string) : '');
  const image = text('image');
  const isVideo = /(?:youtube\.com|youtu\.be)\//i.test(url);
  return (
    <a
      href={url}
      target="_blank"
      rel="noopener noreferrer"
      className="mt-2 block overflow-hidden rounded-lg border border-gray-200 bg-white/70 text-gray-900 dark:border-gray-600 dark:bg-gray-800/70 dark:text-gray-100"
    >
      {/^https?:\/\//i.test(image) ? (
        <div className="relative">
          <img src={image} alt="" loading="lazy" className="max-h-48 w-full object-cover" />
          {isVideo ? (
            <span
              aria-hidden
              className="absolute inset-0 m-auto flex h-12 w-12 items-center justify-center rounded-full bg-black/60 text-white"
            >
              ▶
            </span>
          ) : null}
        </div>
      ) : null}
      <div className="space-y-0.5 p-2 text-sm">
        {text('publisher') ? <p className="text-xs text-gray-500">{text('publisher')}</p> : null}
        {text('title') ? <p className="font-semibold">{text('title')}</p> : null}
        {text('description') ? (
          <p className="line-clamp-3 text-gray-600 dark:text-gray-300">{text('description')}</p>
        ) : null}
        <p className="truncate text-xs text-blue-600 dark:text-blue-300">{url}</p>
        <p className="text-xs text-blue-600 dark:text-blue-300">{t('chat.openInNewTab', 'Open in new tab')}</p>
      </div>
    </a>
  );
}

function HoverButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className="rounded p-1 text-gray-400 hover:bg-gray-100 hover:text-gray-700 dark:hover:bg-gray-800 dark:hover:text-gray-200"
    >
      {children}
    </button>
  );
}

function sameFields<T extends object>(a: T | null, b: T | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const keys = Object.keys(a) as (keyof T)[];
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

// Reply previews and translations are rebuilt on every render of the list;
// comparing their fields keeps an unchanged bubble from rendering again.
function sameBubble(previous: Props, next: Props): boolean {
  for (const key of Object.keys(next) as (keyof Props)[]) {
    if (key === 'reply' || key === 'translation') continue;
    if (previous[key] !== next[key]) return false;
  }
  return sameFields(previous.reply, next.reply) && sameFields(previous.translation, next.translation);
}

/** One message: forwarded header, reply preview, text or image, link preview, translation, reactions and footer. */
export const MessageBubble = memo(function MessageBubble(props: Props) {
  const {
    message,
    isOwn,
    showSender,
    senderName,
    senderAvatar,
    reply,
    highlighted,
    deleting,
    imageUrl,
    translation,
    pickerOpen,
    reactionBusy,
  } = props;
  const { t } = useTranslation();
  // The hover actions show only under the pointer (they are never focusable
  // otherwise), so they are made only then: a long list draws far less.
  const [pointerOver, setPointerOver] = useState(false);
  const gestures = useBubbleGestures({
    isOwn,
    onLongPress: () => props.onOpenActions(message.id),
    onSwipe: (outcome) => {
      if (outcome === 'reply') props.onReply(message);
      else if (outcome === 'edit') props.onEdit(message);
      else props.onDelete(message);
    },
  });

  const metadata = message.metadata ?? {};
  const forwarded = isForwardedFrom(metadata.forwardedFrom) ? metadata.forwardedFrom : null;
  const reactions = readReactions(metadata);
  const linkPreview =
    metadata.linkPreview && typeof metadata.linkPreview.url === 'string' && !imageUrl ? metadata.linkPreview : null;
  const plainLine = isPlainLineMessage(message);
  const shownText = linkPreview ? withoutUrls(message.content) : message.content;

  let body: ReactNode = null;
  if (isUnreadableSealed(message)) body = <p className="italic">{t('chat.e2ee.encryptedMessage')}</p>;
  else if (plainLine) body = <p className="whitespace-pre-wrap break-words">{message.content}</p>;
  else if (imageUrl) body = <BubbleImage url={imageUrl} onOpen={() => props.onOpenImage(message.id)} />;
  else if (shownText) body = <MessageText text={shownText} />;

  return (
    <div
      id={`message-${message.id}`}
      data-message-id={message.id}
      onMouseEnter={() => setPointerOver(true)}
      onMouseLeave={() => setPointerOver(false)}
      className={clsx(
        'group flex gap-2 px-3 py-1 transition-opacity duration-150',
        isOwn ? 'flex-row-reverse' : 'flex-row',
        deleting && 'opacity-0',
      )}
    >
      {!isOwn ? <Avatar name={senderName} src={senderAvatar} size="sm" /> : null}
      <div className={clsx('flex max-w-[80%] flex-col', isOwn ? 'items-end' : 'items-start')}>
        <div
          {...gestures.handlers}
          // A bubble at rest has no transform, so that it needs no layer of its own.
          style={{
            transform: gestures.offset !== 0 ? `translateX(${gestures.offset}px)` : undefined,
            transition: gestures.settling ? 'transform 240ms cubic-bezier(.34,1.56,.64,1)' : undefined,
          }}
          className={clsx(
            'touch-pan-y rounded-2xl px-3 py-2 text-sm shadow-sm',
            isOwn ? 'bg-blue-600 text-white' : 'bg-white text-gray-900 dark:bg-gray-800 dark:text-gray-100',
            highlighted && 'ring-2 ring-amber-400',
          )}
        >
          {!isOwn && showSender ? (
            <p className="mb-0.5 text-xs font-semibold text-blue-700 dark:text-blue-300">{senderName}</p>
          ) : null}
          {forwarded ? (
            <div className="mb-1 flex items-start gap-1 text-xs opacity-80">
              <Forward aria-hidden className="mt-0.5 h-3 w-3 shrink-0" />
              <div>
                <p>{t('chat.forwardedFrom', 'Переслано от {{name}}', { name: forwarded.sourceSenderName })}</p>
                {forwarded.originalType !== 'text' && forwarded.previewText ? (
                  <p className="italic">{forwarded.previewText}</p>
                ) : null}
              </div>
            </div>
          ) : null}
          {reply ? (
            <button
              type="button"
              onClick={() => props.onJumpTo(reply.messageId)}
              className={clsx(
                'mb-1 flex w-full items-center gap-2 rounded-lg border-l-2 px-2 py-1 text-left text-xs',
                isOwn ? 'border-white/70 bg-white/15' : 'border-blue-500 bg-gray-100 dark:bg-gray-700',
              )}
            >
              {reply.authorName ? <Avatar name={reply.authorName} src={reply.authorAvatar} size="xs" /> : null}
              <span className="min-w-0">
                <span className="block font-semibold">
                  {reply.authorName ?? t('chat.replyBanner', 'Ответ на сообщение')}
                </span>
                <span className="block truncate opacity-80">{reply.text}</span>
              </span>
            </button>
          ) : null}
          {body}
          {linkPreview ? <LinkPreviewCard preview={linkPreview} /> : null}
          {translation ? (
            <div className="mt-2 border-t border-current/20 pt-1 text-sm opacity-90">
              {translation.state === 'loading' ? (
                <p className="italic">{t('chat.translation.loading', 'Translating...')}</p>
              ) : translation.text ? (
                hasMarkdownMarkers(translation.text) ? (
                  <MarkdownText text={translation.text} />
                ) : (
                  <p className="whitespace-pre-wrap break-words">{translation.text}</p>
                )
              ) : null}
            </div>
          ) : null}
          <div
            className={clsx(
              'mt-0.5 flex items-center justify-end gap-1 text-[11px]',
              isOwn ? 'text-white/75' : 'text-gray-500 dark:text-gray-400',
            )}
          >
            {message.editedAt ? <span>{t('chat.edited', 'edited')}</span> : null}
            <time dateTime={message.createdAt.toISOString?.()}>{shortTime(message.createdAt)}</time>
          </div>
        </div>
        <ReactionsBar
          reactions={reactions}
          pickerOpen={pickerOpen}
          busy={reactionBusy}
          align={isOwn ? 'end' : 'start'}
          addLabel={t('chat.reactions.add', 'Add reaction')}
          revealed={pointerOver}
          onToggle={(emoji) => props.onToggleReaction(message, emoji)}
          onPickerChange={(open) => props.onPickerChange(open ? message.id : null)}
        />
      </div>
      {pointerOver ? (
        <div className="hidden items-center gap-0.5 self-center group-hover:flex">
          <HoverButton label={t('chat.actions.reply', 'Ответить')} onClick={() => props.onReply(message)}>
            <Reply aria-hidden className="h-4 w-4" />
          </HoverButton>
          {isOwn ? (
            <>
              <HoverButton label={t('chat.actions.edit', 'Редактировать')} onClick={() => props.onEdit(message)}>
                <Pencil aria-hidden className="h-4 w-4" />
              </HoverButton>
              <HoverButton label={t('chat.actions.delete', 'Удалить')} onClick={() => props.onDelete(message)}>
                <Trash2 aria-hidden className="h-4 w-4" />
              </HoverButton>
            </>
          ) : null}
          <HoverButton label={t('chat.moreActions', 'More actions')} onClick={() => props.onOpenActions(message.id)}>
            <MoreHorizontal aria-hidden className="h-4 w-4" />
          </HoverButton>
        </div>
      ) : null}
    </div>
  );
}, sameBubble);
