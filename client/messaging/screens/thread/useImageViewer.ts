// The chat's images for the full-screen viewer, and which one it shows.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ViewerImage } from '../../components/ImageViewer';
import { shortTime } from '../../components/chatListSections';
import { messageImageUrl } from '../../components/messageText';
import type { Message } from '../../types';
import { userName } from '../threadRules';

export function useImageViewer(messages: readonly Message[]) {
  const { t } = useTranslation();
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
  // Opening reads the images through a ref, so that the bubbles' callback stays the same.
  const imagesRef = useRef(images);
  useEffect(() => {
    imagesRef.current = images;
  }, [images]);
  const [viewerIndex, setViewerIndex] = useState<number | null>(null);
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
  const closeViewer = useCallback(() => setViewerIndex(null), []);
  return { images, viewerIndex, openImage, closeViewer };
}
