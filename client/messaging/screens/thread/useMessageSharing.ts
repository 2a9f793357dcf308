// Public links to the thread's messages: creating one, handing it to the
// system's share sheet or the clipboard, and the dialog that shows it.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { showError, showSuccess } from '../../../foundation/toast';
import { forwardPreviewText } from '../../messages/forwarding';
import { SHARE_TEXTS, createShareLink, deliverShareLink, type MessageShare } from '../../messages/shareLinks';
import type { Message } from '../../types';

export interface OpenShare {
  share: MessageShare;
  url: string;
  preview: string | undefined;
}

export function useMessageSharing() {
  const { t } = useTranslation();
  /** The message whose link is being prepared; one at a time. */
  const [sharingId, setSharingId] = useState<string | null>(null);
  const [openShare, setOpenShare] = useState<OpenShare | null>(null);

  const share = useCallback(
    async (message: Message) => {
      if (sharingId) return;
      setSharingId(message.id);
      try {
        const { share: created, url } = await createShareLink(message);
        const preview = forwardPreviewText(message);
        const delivery = await deliverShareLink(url, preview).catch((error: unknown) => {
          showError(error instanceof Error ? error.message : SHARE_TEXTS.copyFailed);
          return null;
        });
        if (delivery === 'copied') showSuccess(t('chat.share.copied', SHARE_TEXTS.copied));
        setOpenShare({ share: created, url, preview });
      } catch (error) {
        showError(error instanceof Error && error.message ? error.message : SHARE_TEXTS.createFailed);
      } finally {
        setSharingId(null);
      }
    },
    [sharingId, t],
  );
  const closeShare = useCallback(() => setOpenShare(null), []);

  return { sharingId, openShare, share, closeShare };
}
