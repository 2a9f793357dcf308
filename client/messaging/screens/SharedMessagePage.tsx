import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useParams } from 'react-router-dom';
import { LazyMarkdownText as MarkdownText } from '../components/LazyMarkdownText';
import { hasMarkdownMarkers, messageImageUrl } from '../components/messageText';
import { formatFileSize, loadPublicShare, type MessageShare } from '../messages/shareLinks';

const SHARE_DESCRIPTION_LENGTH = 160;

/** A safe address to play or download from: a web address or a path of this origin. */
function safeFileUrl(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  return /^https?:\/\//i.test(value) || /^\/(?!\/)/.test(value) ? value : null;
}

type Load = { status: 'loading' } | { status: 'ready'; share: MessageShare } | { status: 'error'; text: string };

function setMeta(selector: string, create: () => HTMLElement, attribute: string, value: string): () => void {
  let element = document.head.querySelector<HTMLElement>(selector);
  const existed = element !== null;
  const previous = element?.getAttribute(attribute) ?? null;
  if (!element) {
    element = create();
    document.head.appendChild(element);
  }
  element.setAttribute(attribute, value);
  return () => {
    if (!existed) element?.remove();
    else if (previous !== null) element?.setAttribute(attribute, previous);
  };
}

function metaTag(name: string) {
  return () => {
    const meta = document.createElement('meta');
    meta.setAttribute('name', name);
    return meta;
  };
}

/** Title, description, canonical address and robots rule of the page while it is shown. */
function usePageMeta(token: string, content: string) {
  useEffect(() => {
    const previousTitle = document.title;
    document.title = 'Shared message - Zelta Messenger';
    const restore = [
      setMeta(
        'meta[name="description"]',
        metaTag('description'),
        'content',
        content.slice(0, SHARE_DESCRIPTION_LENGTH),
      ),
      setMeta('meta[name="robots"]', metaTag('robots'), 'content', 'noindex,nofollow'),
      setMeta(
        'link[rel="canonical"]',
        () => {
          const link = document.createElement('link');
          link.setAttribute('rel', 'canonical');
          return link;
        },
        'href',
        `/s/${encodeURIComponent(token)}`,
      ),
    ];
    return () => {
      document.title = previousTitle;
      restore.forEach((undo) => undo());
    };
  }, [token, content]);
}

/** "/s/:token": one message someone shared by link, readable without signing in. */
export function SharedMessagePage() {
  const { token = '' } = useParams();
  const { t } = useTranslation();
  const [load, setLoad] = useState<Load>({ status: 'loading' });

  useEffect(() => {
    let cancelled = false;
    setLoad({ status: 'loading' });
    void loadPublicShare(token).then((result) => {
      if (cancelled) return;
      setLoad(
        result.status === 'ok' ? { status: 'ready', share: result.share } : { status: 'error', text: result.text },
      );
    });
    return () => {
      cancelled = true;
    };
  }, [token]);

  const message = load.status === 'ready' ? load.share.snapshot?.message : undefined;
  usePageMeta(token, message?.content ?? '');

  if (load.status === 'loading') {
    return (
      <p role="status" className="p-8 text-center text-sm text-gray-500">
        {t('common.loading', 'Loading...')}
      </p>
    );
  }
  if (load.status === 'error') {
    return (
      <p role="alert" className="mx-auto max-w-xl p-8 text-center text-gray-700 dark:text-gray-300">
        {load.text}
      </p>
    );
  }

  const { share } = load;
  const sender = share.snapshot?.sender;
  const senderName = sender?.displayName || sender?.username || 'Unknown';
  const content = message?.content ?? '';
  const type = message?.type ?? 'text';
  const metadata = message?.metadata ?? {};
  const created = message?.createdAt ? new Date(message.createdAt) : null;
  const image = type === 'image' ? messageImageUrl({ type, content }) : null;
  const preview = metadata.linkPreview as Record<string, unknown> | undefined;
  const previewUrl = safeFileUrl(preview?.url);
  const cloudFile = (metadata.cloudFile ?? {}) as Record<string, unknown>;
  const delivery = share.delivery?.cloudFile ?? null;
  const mime = typeof cloudFile.mimeType === 'string' ? cloudFile.mimeType : '';
  const fileName = (typeof cloudFile.fileName === 'string' && cloudFile.fileName) || content;
  const directUrl =
    delivery?.mode === 'direct_url' ? safeFileUrl(delivery.url ?? delivery.downloadUrl ?? delivery.publicUrl) : null;

  return (
    <article className="mx-auto my-8 max-w-xl rounded-2xl border border-gray-200 bg-white p-5 shadow-sm dark:border-gray-700 dark:bg-gray-900">
      <header className="mb-3">
        <p className="font-semibold text-gray-900 dark:text-gray-100">{senderName}</p>
        {created && Number.isFinite(created.getTime()) ? (
          <p className="text-xs text-gray-500">{created.toLocaleString()}</p>
        ) : null}
      </header>
      {type === 'image' && image ? <img src={image} alt="" className="max-h-[70vh] rounded-lg" /> : null}
      {type === 'cloud_file' ? (
        <div className="space-y-2 text-sm text-gray-800 dark:text-gray-200">
          <p className="font-medium">{fileName}</p>
          <p className="text-gray-500">
            {mime || 'application/octet-stream'} ·{' '}
            {formatFileSize(typeof cloudFile.size === 'number' ? cloudFile.size : null)}
          </p>
          {directUrl ? (
            <>
              {mime.startsWith('audio/') ? <audio controls src={directUrl} className="w-full" /> : null}
              {mime.startsWith('video/') ? <video controls src={directUrl} className="w-full rounded-lg" /> : null}
              <a
                href={directUrl}
                target="_blank"
                rel="noopener noreferrer"
                className="inline-block text-blue-700 underline dark:text-blue-300"
              >
                Open or download shared file
              </a>
            </>
          ) : (
            <p className="text-gray-500">Guest download for this shared cloud file is not available yet.</p>
          )}
        </div>
      ) : null}
      {type !== 'image' && type !== 'cloud_file' && content ? (
        hasMarkdownMarkers(content) ? (
          <MarkdownText text={content} />
        ) : (
          <p className="whitespace-pre-wrap break-words text-gray-900 dark:text-gray-100">{content}</p>
        )
      ) : null}
      {preview && previewUrl ? (
        <a
          href={previewUrl}
          target="_blank"
          rel="noopener noreferrer"
          className="mt-3 block rounded-lg border border-gray-200 p-3 text-sm dark:border-gray-700"
        >
          {typeof preview.title === 'string' ? (
            <p className="font-semibold text-gray-900 dark:text-gray-100">{preview.title}</p>
          ) : null}
          {typeof preview.description === 'string' ? (
            <p className="text-gray-600 dark:text-gray-300">{preview.description}</p>
          ) : null}
          <p className="truncate text-xs text-blue-700 dark:text-blue-300">{previewUrl}</p>
        </a>
      ) : null}
    </article>
  );
}
