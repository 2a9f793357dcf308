// The chat's images for the full-screen viewer, and which one it shows. The
// list is gathered only while the viewer is open: drawing the chat needs none of it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ViewerImage } from '../../components/ImageViewer';
import { shortTime } from '../../components/chatListSections';
import { messageImageUrl } from '../../components/messageText';
import type { Message } from '../../types';
import { userName } from '../threadRules';

const NO_IMAGES: ViewerImage[] = [];

function chatImages(messages: readonly Message[], unknownAuthor: string): ViewerImage[] {
  return messages.flatMap((message) => {
    const url = messageImageUrl(message);
    return url
      ? [
          {
            messageId: message.id,
            url,
            title: userName(message.user, unknownAuthor),
            time: shortTime(message.createdAt),
          },
        ]
      : [];
  });
}

export function useImageViewer(messages: readonly Message[]) {
  const { t } = useTranslation();
  const [viewerIndex, setViewerIndex] = useState<number | null>(null);
  const open = viewerIndex !== null;
  const images = useMemo(() => (open ? chatImages(messages, t('common.unknown')) : NO_IMAGES), [open, messages, t]);
  // Opening reads the messages through a ref, so that the bubbles' callback stays the same.
  const messagesRef = useRef(messages);
  useEffect(() => {
    messagesRef.current = messages;
  }, [messages]);
  const openImage = useCallback((messageId: string) => {
    const index = messagesRef.current
      .filter((message) => messageImageUrl(message) !== null)
      .findIndex((message) => message.id === messageId);
    setViewerIndex(Math.max(0, index));
  }, []);
  const closeViewer = useCallback(() => setViewerIndex(null), []);
  return { images, viewerIndex, openImage, closeViewer };
}
