import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Pencil, Reply, SendHorizontal, Smile, X } from 'lucide-react';
import { COMPOSER_EMOJI, composerHeight, composerKeyAction, insertAt } from './composerKeys';
import { useCoarsePointer } from './useCoarsePointer';
import type { TypingSender } from '../realtime/typing';

export interface ComposerReplyTarget {
  authorName: string;
  text: string;
}

export interface ComposerEditTarget {
  messageId: string;
  content: string;
}

type Props = {
  placeholder: string;
  editing: ComposerEditTarget | null;
  replyTo: ComposerReplyTarget | null;
  onCancelEdit: () => void;
  onCancelReply: () => void;
  /** Sends or submits the edit; rejects when it failed (the text then stays). */
  onSubmit: (text: string) => Promise<void>;
  /** The chat's typing signal: every change of the text is a keystroke; a send ends the burst. */
  typing: Pick<TypingSender, 'keystroke' | 'stop'>;
  /** The attachment button and its menu, drawn left of the field. */
  attachments?: ReactNode;
};

/** The message field with its emoji grid, reply and edit banners and the typing signal. */
export const Composer = memo(function Composer({
  placeholder,
  editing,
  replyTo,
  onCancelEdit,
  onCancelReply,
  onSubmit,
  typing,
  attachments,
}: Props) {
  const { t } = useTranslation();
  const touch = useCoarsePointer();
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [emojiOpen, setEmojiOpen] = useState(false);
  const fieldRef = useRef<HTMLTextAreaElement>(null);
  const pendingCursor = useRef<number | null>(null);

  const editingId = editing?.messageId ?? null;
  const editingContent = editing?.content ?? '';
  useEffect(() => {
    setText(editingId ? editingContent : '');
    // Only a new edit target replaces the field, not a later change of its content.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editingId]);

  useLayoutEffect(() => {
    const field = fieldRef.current;
    if (!field) return;
    if (text === '') {
      // Empty, the field has its one-row height; measuring it would lay the whole page out now.
      field.style.height = '';
    } else {
      field.style.height = 'auto';
      field.style.height = `${composerHeight(field.scrollHeight, touch)}px`;
    }
    if (pendingCursor.current !== null) {
      field.setSelectionRange(pendingCursor.current, pendingCursor.current);
      pendingCursor.current = null;
    }
  }, [text, touch]);

  const change = (next: string) => {
    setText(next);
    typing.keystroke();
  };

  const insert = (value: string) => {
    const field = fieldRef.current;
    const start = field?.selectionStart ?? text.length;
    const end = field?.selectionEnd ?? text.length;
    const result = insertAt(text, start, end, value);
    pendingCursor.current = result.cursor;
    change(result.text);
    field?.focus();
  };

  const submit = async () => {
    const trimmed = text.trim();
    if (!trimmed || sending) return;
    setSending(true);
    try {
      await onSubmit(trimmed);
      setText('');
      typing.stop();
      setEmojiOpen(false);
    } catch {
      // The store has shown the failure; the text stays for another try.
    } finally {
      setSending(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const action = composerKeyAction(
      {
        key: event.key,
        shiftKey: event.shiftKey,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        isComposing: event.nativeEvent.isComposing,
      },
      touch,
    );
    if (action === 'none') return;
    event.preventDefault();
    if (action === 'send') void submit();
    else insert('\n');
  };

  return (
    <div className="border-t border-gray-200 bg-white px-3 py-2 dark:border-gray-700 dark:bg-gray-900">
      {editing ? (
        <Banner
          icon={<Pencil aria-hidden className="h-4 w-4" />}
          title={t('chat.editingBanner', 'Редактирование сообщения')}
          onCancel={onCancelEdit}
          cancelLabel={t('common.cancel', 'Cancel')}
        />
      ) : replyTo ? (
        <Banner
          icon={<Reply aria-hidden className="h-4 w-4" />}
          title={t('chat.replyBanner', 'Ответ на сообщение')}
          detail={`${replyTo.authorName}: ${replyTo.text}`}
          onCancel={onCancelReply}
          cancelLabel={t('common.cancel', 'Cancel')}
        />
      ) : null}
      {emojiOpen ? (
        <div
          role="dialog"
          aria-label={t('chat.pickEmoji', 'Выберите эмодзи')}
          className="mb-2 max-h-56 overflow-y-auto rounded-lg border border-gray-200 p-2 dark:border-gray-700"
        >
          <p className="mb-1 text-xs text-gray-500 dark:text-gray-400">{t('chat.pickEmoji', 'Выберите эмодзи')}</p>
          <div className="grid grid-cols-8 gap-1">
            {COMPOSER_EMOJI.map((emoji) => (
              <button
                key={emoji}
                type="button"
                className="rounded p-1 text-xl hover:bg-gray-100 dark:hover:bg-gray-800"
                onClick={() => insert(emoji)}
              >
                {emoji}
              </button>
            ))}
          </div>
        </div>
      ) : null}
      <div className="flex items-end gap-2">
        {attachments}
        <button
          type="button"
          aria-label={t('chat.pickEmoji', 'Выберите эмодзи')}
          aria-pressed={emojiOpen}
          className="rounded-full p-2 text-gray-500 hover:bg-gray-100 dark:text-gray-400 dark:hover:bg-gray-800"
          onClick={() => setEmojiOpen((open) => !open)}
        >
          <Smile aria-hidden className="h-5 w-5" />
        </button>
        <textarea
          ref={fieldRef}
          rows={1}
          value={text}
          placeholder={placeholder}
          aria-label={placeholder}
          onChange={(event) => change(event.target.value)}
          onKeyDown={onKeyDown}
          className="min-h-[2.5rem] flex-1 resize-none rounded-2xl border border-gray-300 bg-gray-50 px-3 py-2 text-sm focus:border-blue-500 focus:outline-none dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
        />
        <button
          type="button"
          aria-label={t('common.send', 'Send')}
          disabled={sending || !text.trim()}
          onClick={() => void submit()}
          className="rounded-full bg-blue-600 p-2 text-white hover:bg-blue-700 disabled:opacity-50"
        >
          <SendHorizontal aria-hidden className="h-5 w-5" />
        </button>
      </div>
    </div>
  );
});

function Banner({
  icon,
  title,
  detail,
  onCancel,
  cancelLabel,
}: {
  icon: ReactNode;
  title: string;
  detail?: string;
  onCancel: () => void;
  cancelLabel: string;
}) {
  return (
    <div className="mb-2 flex items-center gap-2 rounded-lg border-l-4 border-blue-500 bg-blue-50 px-3 py-1.5 text-sm dark:bg-blue-950/40">
      <span className="text-blue-600 dark:text-blue-300">{icon}</span>
      <div className="min-w-0 flex-1">
        <p className="font-medium text-blue-700 dark:text-blue-300">{title}</p>
        {detail ? <p className="truncate text-gray-600 dark:text-gray-300">{detail}</p> : null}
      </div>
      <button
        type="button"
        aria-label={cancelLabel}
        onClick={onCancel}
        className="rounded p-1 text-gray-500 hover:bg-gray-200 dark:hover:bg-gray-700"
      >
        <X aria-hidden className="h-4 w-4" />
      </button>
    </div>
  );
}
