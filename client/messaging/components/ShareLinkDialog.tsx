import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { showError, showSuccess } from '../../foundation/toast';
import {
  SHARE_TEXTS,
  copyShareLink,
  deliverShareLink,
  revokeShareLink,
  type MessageShare,
} from '../messages/shareLinks';

type Props = {
  share: MessageShare;
  url: string;
  previewText: string | undefined;
  onClose: () => void;
};

/** A message's public link: copy, share, revoke; with its creation time and view count. */
export function ShareLinkDialog({ share, url, previewText, onClose }: Props) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const created = new Date(share.createdAt);
  const canShare = typeof navigator !== 'undefined' && typeof navigator.share === 'function';

  const copy = async () => {
    try {
      await copyShareLink(url);
      showSuccess(t('chat.share.copied', SHARE_TEXTS.copied));
    } catch (error) {
      showError(error instanceof Error ? error.message : SHARE_TEXTS.copyFailed);
    }
  };

  const nativeShare = async () => {
    try {
      const outcome = await deliverShareLink(url, previewText);
      if (outcome === 'copied') showSuccess(t('chat.share.copied', SHARE_TEXTS.copied));
    } catch (error) {
      showError(error instanceof Error ? error.message : SHARE_TEXTS.copyFailed);
    }
  };

  const revoke = async () => {
    setBusy(true);
    try {
      await revokeShareLink(share.id);
      showSuccess(t('chat.share.revoked', SHARE_TEXTS.revoked));
      onClose();
    } catch {
      showError(t('chat.share.revokeFailed', SHARE_TEXTS.revokeFailed));
    } finally {
      setBusy(false);
    }
  };

  const button =
    'rounded-lg border border-gray-300 px-3 py-1.5 text-sm hover:bg-gray-100 disabled:opacity-60 dark:border-gray-600 dark:hover:bg-gray-800';
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4"
      onClick={(event) => event.target === event.currentTarget && onClose()}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={t('chat.share.title', SHARE_TEXTS.dialogTitle)}
        className="w-full max-w-md space-y-3 rounded-2xl bg-white p-5 text-gray-900 shadow-xl dark:bg-gray-900 dark:text-gray-100"
      >
        <div className="flex items-center justify-between">
          <h2 className="font-semibold">{t('chat.share.title', SHARE_TEXTS.dialogTitle)}</h2>
          <button
            type="button"
            aria-label={t('common.close', 'Close')}
            onClick={onClose}
            className="rounded p-1 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800"
          >
            <X aria-hidden className="h-5 w-5" />
          </button>
        </div>
        <input
          readOnly
          value={url}
          aria-label={t('chat.share.title', SHARE_TEXTS.dialogTitle)}
          onFocus={(event) => event.target.select()}
          className="w-full rounded-lg border border-gray-300 bg-gray-50 px-3 py-2 text-sm dark:border-gray-600 dark:bg-gray-800"
        />
        <p className="text-xs text-gray-500">
          {Number.isFinite(created.getTime()) ? created.toLocaleString() : ''} ·{' '}
          {t('chat.share.views', SHARE_TEXTS.views)}: {share.viewCount ?? 0}
        </p>
        <div className="flex flex-wrap gap-2">
          <button type="button" onClick={() => void copy()} className={button}>
            {t('chat.share.copy', 'Copy')}
          </button>
          {canShare ? (
            <button type="button" onClick={() => void nativeShare()} className={button}>
              {t('chat.actions.share', 'Поделиться')}
            </button>
          ) : null}
          <button type="button" disabled={busy} onClick={() => void revoke()} className={`${button} text-red-600`}>
            {t('chat.share.revoke', 'Revoke')}
          </button>
        </div>
      </div>
    </div>
  );
}
