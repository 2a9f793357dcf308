import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import type { TypingSender } from '../../realtime/typing';
import type { Chat, Message } from '../../types';
import { Composer } from '../../components/Composer';
import { AttachImageButton } from './AttachImageButton';
import type { MessageAuthors } from './useMessageAuthors';

type Props = {
  chat: Chat;
  /** Messages are sealed end to end: only text can be sent. */
  encrypted: boolean;
  editTarget: Message | undefined;
  replyTarget: Message | undefined;
  replyToId: string | null;
  authors: MessageAuthors;
  typing: TypingSender;
  onCancelEdit: () => void;
  onCancelReply: () => void;
  onSubmit: (text: string) => Promise<void>;
};

/**
 * The thread's composer with its reply and edit banners and the image button.
 * Its inputs change with the composer's target, not with the messages, so a
 * message coming in redraws the list and leaves the composer alone.
 */
export const ThreadComposer = memo(function ThreadComposer({
  chat,
  encrypted,
  editTarget,
  replyTarget,
  replyToId,
  authors,
  typing,
  onCancelEdit,
  onCancelReply,
  onSubmit,
}: Props) {
  const { t } = useTranslation();
  return (
    <Composer
      placeholder={
        chat.type === 'assistant'
          ? t('chat.askAssistant', 'Ask AI assistant...')
          : t('chat.typeMessage', 'Type a message...')
      }
      editing={editTarget ? { messageId: editTarget.id, content: editTarget.content } : null}
      replyTo={
        replyTarget ? { authorName: authors.senderName(replyTarget), text: authors.quotedText(replyTarget) } : null
      }
      onCancelEdit={onCancelEdit}
      onCancelReply={onCancelReply}
      onSubmit={onSubmit}
      typing={typing}
      attachments={
        <AttachImageButton chatId={chat.id} encrypted={encrypted} replyToId={replyToId} onSent={onCancelReply} />
      }
    />
  );
});
