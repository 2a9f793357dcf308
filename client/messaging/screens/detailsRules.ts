// What the chat details tabs list, from the chat's messages.
import type { Message } from '../types';
import { messageImageUrl } from '../components/messageText';

export type DetailsTab = 'overview' | 'media' | 'files' | 'pinned';
export const DETAILS_TABS: readonly DetailsTab[] = ['overview', 'media', 'files', 'pinned'];

export function detailsTab(value: string | null): DetailsTab {
  return DETAILS_TABS.includes(value as DetailsTab) ? (value as DetailsTab) : 'overview';
}

export interface SharedFileLink {
  url: string;
  name: string;
  messageId: string;
}

const LINK = /(?:https?:\/\/|www\.)[^\s<>()"']+/gi;
const FILE_EXTENSION = /\.(?:pdf|docx?|xlsx?|zip|rar|txt|csv)$/i;

function lastSegment(url: string): string {
  const path = url.replace(/[?#].*$/, '').replace(/\/+$/, '');
  const segment = path.slice(path.lastIndexOf('/') + 1);
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** Every link in message texts whose path ends in a document or archive extension, named by its last path segment. */
export function sharedFileLinks(messages: readonly Message[]): SharedFileLink[] {
  return messages.flatMap((message) =>
    Array.from(message.content.matchAll(LINK), (match) => match[0].replace(/[.,;:!?]+$/, ''))
      .filter((url) => FILE_EXTENSION.test(url.replace(/[?#].*$/, '')))
      .map((url) => ({
        url: /^www\./i.test(url) ? `https://${url}` : url,
        name: lastSegment(url),
        messageId: message.id,
      })),
  );
}

export function imageMessages(messages: readonly Message[]): { message: Message; url: string }[] {
  return messages.flatMap((message) => {
    const url = messageImageUrl(message);
    return url ? [{ message, url }] : [];
  });
}

export function pinnedMessages(messages: readonly Message[]): Message[] {
  return messages.filter((message) => message.metadata?.pinned === true || message.type === 'pinned');
}
