// Public share links of single messages ("/s/" + token) and the public page's
// loading rules.
import { DESKTOP_SCHEME } from '../../foundation/runtime';
import { PUBLIC_WEB_URL, buildSettings } from '../../foundation/config';
import { apiClient, getErrorMessage, type ApiEnvelope, type ApiError } from '../../foundation/http';
import { logToHost } from '../../foundation/host';
import type { Message, UserSummary } from '../types';

const seg = encodeURIComponent;

export const SHARE_TEXTS = {
  notShareable: 'Этот тип сообщения пока нельзя опубликовать по ссылке',
  copied: 'Ссылка на сообщение скопирована',
  notDeployed: 'Публикация сообщений пока недоступна на текущем сервере',
  createFailed: 'Не удалось создать ссылку на сообщение',
  dialogTitle: 'Ссылка на сообщение',
  views: 'Просмотры',
  noClipboard: 'Буфер обмена недоступен. Скопируйте ссылку вручную.',
  copyFailed: 'Не удалось скопировать ссылку',
  revoked: 'Ссылка на сообщение отозвана',
  revokeFailed: 'Не удалось отозвать ссылку',
  shareTitle: 'Shared message',
} as const;

export const PUBLIC_SHARE_TEXTS = {
  invalid: 'Invalid share link',
  notFound: 'Shared message not found',
  failed: 'Failed to load shared message',
} as const;

export interface MessageShare {
  id: string;
  token: string;
  createdAt: string;
  viewCount: number;
  snapshot?: { message?: Partial<Message> & { content?: string; type?: string }; sender?: Partial<UserSummary> };
  delivery?: { cloudFile?: Record<string, unknown> & { mode?: string } };
}

export function canShareMessage(message: Pick<Message, 'type' | 'content' | 'metadata'>): boolean {
  const type = message.type ?? 'text';
  if (type === 'text' || type === 'image') return Boolean(message.content && message.content.trim() !== '');
  if (type === 'cloud_file') {
    const file = message.metadata?.cloudFile;
    return Boolean(file && (file.fileId || file.publicFileId));
  }
  return false;
}

export interface OriginSources {
  /** The build-time `PUBLIC_WEB_URL` as set, or undefined. */
  setting: string | undefined;
  pageOrigin: string;
  pageProtocol: string;
  /** The public origin built into the client. */
  builtIn: string;
}

function originOf(address: string): string | null {
  try {
    const origin = new URL(address).origin;
    return origin === 'null' ? null : origin;
  } catch {
    return null;
  }
}

/** The setting's origin, else the page's own unless it is the desktop app's local one. */
export function shareLinkOrigin(sources: OriginSources): string {
  const fromSetting = sources.setting?.trim() ? originOf(sources.setting.trim()) : null;
  if (fromSetting) return fromSetting;
  const local = sources.pageProtocol === DESKTOP_SCHEME || !sources.pageOrigin || sources.pageOrigin === 'null';
  return local ? (originOf(sources.builtIn) ?? sources.builtIn) : sources.pageOrigin;
}

export function currentShareOrigin(): string {
  return shareLinkOrigin({
    setting: buildSettings.PUBLIC_WEB_URL,
    pageOrigin: typeof window === 'undefined' ? '' : window.location.origin,
    pageProtocol: typeof window === 'undefined' ? '' : window.location.protocol,
    builtIn: PUBLIC_WEB_URL,
  });
}

export function shareLinkUrl(token: string, origin: string = currentShareOrigin()): string {
  return `${origin}/s/${seg(token)}`;
}

function payload<T>(body: ApiEnvelope<T> | undefined, failure: string): T {
  if (!body || body.success === false || body.data === undefined || body.data === null) {
    throw new Error(body?.error || body?.message || failure);
  }
  return body.data;
}

/** The failure text of creating a link and the host log level it is written with. */
export function shareCreationFailure(error: unknown): { text: string; level: 'WARN' | 'ERROR' } {
  if ((error as ApiError | undefined)?.response?.status === 404)
    return { text: SHARE_TEXTS.notDeployed, level: 'WARN' };
  return { text: getErrorMessage(error, SHARE_TEXTS.createFailed, 'error-first'), level: 'ERROR' };
}

/** Creates the message's share link. Throws an Error whose message is the text to show. */
export async function createShareLink(
  message: Pick<Message, 'id' | 'type' | 'content' | 'metadata'>,
): Promise<{ share: MessageShare; url: string }> {
  if (!canShareMessage(message)) throw new Error(SHARE_TEXTS.notShareable);
  try {
    const response = await apiClient.post<ApiEnvelope<MessageShare>>(`/messages/${seg(message.id)}/shares`, {});
    const share = payload(response.data, SHARE_TEXTS.createFailed);
    return { share, url: shareLinkUrl(share.token) };
  } catch (error) {
    const failure = shareCreationFailure(error);
    void logToHost(`message_share_create_failed:${failure.text}`, failure.level);
    throw new Error(failure.text);
  }
}

export async function revokeShareLink(shareId: string): Promise<void> {
  const response = await apiClient.delete<ApiEnvelope<unknown>>(`/message-shares/${seg(shareId)}`);
  if (response.data?.success === false) throw new Error(SHARE_TEXTS.revokeFailed);
}

export type ShareDelivery = 'shared' | 'cancelled' | 'copied';

/** Offers the native share sheet, else copies the link. A cancelled share sheet is not an error. */
export async function deliverShareLink(url: string, previewText: string | undefined): Promise<ShareDelivery> {
  if (typeof navigator !== 'undefined' && typeof navigator.share === 'function') {
    try {
      await navigator.share({ title: SHARE_TEXTS.shareTitle, text: previewText, url });
      return 'shared';
    } catch (error) {
      if ((error as { name?: string } | null)?.name === 'AbortError') return 'cancelled';
      throw error;
    }
  }
  await copyShareLink(url);
  return 'copied';
}

/** Copies the link; throws with the text to show when it cannot. */
export async function copyShareLink(url: string): Promise<void> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (!clipboard?.writeText) throw new Error(SHARE_TEXTS.noClipboard);
  try {
    await clipboard.writeText(url);
  } catch {
    throw new Error(SHARE_TEXTS.copyFailed);
  }
}

export type PublicShareResult = { status: 'ok'; share: MessageShare } | { status: 'error'; text: string };

/** Loads a public share for the "/s/:token" page; never throws. */
export async function loadPublicShare(token: string | null | undefined): Promise<PublicShareResult> {
  if (!token || token.trim() === '') return { status: 'error', text: PUBLIC_SHARE_TEXTS.invalid };
  try {
    const response = await apiClient.get<ApiEnvelope<MessageShare>>(`/public/message-shares/${seg(token.trim())}`);
    return { status: 'ok', share: payload(response.data, PUBLIC_SHARE_TEXTS.failed) };
  } catch (error) {
    if ((error as ApiError | undefined)?.response?.status === 404)
      return { status: 'error', text: PUBLIC_SHARE_TEXTS.notFound };
    return { status: 'error', text: PUBLIC_SHARE_TEXTS.failed };
  }
}

/** "512 B", "1.5 KB", "3.0 MB", "1.2 GB". */
export function formatFileSize(bytes: number | null | undefined): string {
  const value = typeof bytes === 'number' && Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  if (value < 1024) return `${Math.round(value)} B`;
  const units = ['KB', 'MB', 'GB'];
  let size = value / 1024;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) {
    size /= 1024;
    unit += 1;
  }
  return `${size.toFixed(1)} ${units[unit]}`;
}
