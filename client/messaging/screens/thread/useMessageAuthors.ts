// Who wrote a message of the chat, as the bubbles, reply previews and the
// typing line name them.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { ReplyPreview } from '../../components/MessageBubble';
import { messageImageUrl } from '../../components/messageText';
import type { Chat, Message } from '../../types';
import { userName } from '../threadRules';

export interface MessageAuthors {
  memberName(userId: string): string;
  senderName(message: Message): string;
  senderAvatar(message: Message): string | null;
  /** The text a reply quotes: the content, or the image label. */
  quotedText(message: Message): string;
  replyPreview(message: Message, messagesById: ReadonlyMap<string, Message>): ReplyPreview | null;
}

export function useMessageAuthors(members: Chat['members']): MessageAuthors {
  const { t } = useTranslation();
  return useMemo(() => {
    const memberOf = (userId: string) => members.find((member) => member.userId === userId);
    const memberName = (userId: string): string => {
      const member = memberOf(userId);
      return member?.user?.displayName || member?.user?.username || userId;
    };
    const senderName = (message: Message): string =>
      message.userId === 'assistant'
        ? t('nav.aiAssistant', 'AI Assistant')
        : userName(message.user, memberName(message.userId));
    const senderAvatar = (message: Message): string | null =>
      message.user?.avatar ?? memberOf(message.userId)?.user?.avatar ?? null;
    const quotedText = (message: Message): string =>
      messageImageUrl(message) ? t('chat.imageMessage', 'Image') : message.content;
    const replyPreview = (message: Message, messagesById: ReadonlyMap<string, Message>): ReplyPreview | null => {
      if (!message.replyToId) return null;
      const target = messagesById.get(message.replyToId);
      return {
        messageId: message.replyToId,
        authorName: target ? senderName(target) : null,
        authorAvatar: target ? senderAvatar(target) : null,
        text: target ? quotedText(target) : '',
      };
    };
    return { memberName, senderName, senderAvatar, quotedText, replyPreview };
  }, [members, t]);
}
