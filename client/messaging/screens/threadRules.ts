// Pure rules of the open chat screen.
import type { Message, UserSummary } from '../types';

/** Messages whose text, or whose author's display name or username, contains `query` (ignoring case). */
export function searchMessages(messages: readonly Message[], query: string): readonly Message[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return messages;
  return messages.filter((message) =>
    [message.content, message.user?.displayName, message.user?.username].some(
      (text) => typeof text === 'string' && text.toLowerCase().includes(needle),
    ),
  );
}

/** A user's name as the typing line and bubbles show it. */
export function userName(
  user: Pick<UserSummary, 'displayName' | 'username'> | undefined | null,
  fallback: string,
): string {
  return user?.displayName || user?.username || fallback;
}

/** "Ada, Bob" + the word for one or several + "...". */
export function typingLine(names: readonly string[], one: string, several: string): string {
  if (names.length === 0) return '';
  return `${names.join(', ')} ${names.length === 1 ? one : several}...`;
}
