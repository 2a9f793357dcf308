// The presence label of a user: "online now" while the service says so,
// otherwise how long ago the user was last seen.
import type { UserSummary } from '../types';

export type PresenceLabelKey =
  | 'chat.headerOnlineNow'
  | 'chat.lastSeenNow'
  | 'chat.lastSeenMinutesAgo'
  | 'chat.lastSeenHoursAgo'
  | 'chat.lastSeenDaysAgo'
  | 'chat.headerLastSeenRecently'
  | 'chat.headerOffline';

export interface PresenceLabel {
  /** Translation key; pass `count` with it when present. */
  key: PresenceLabelKey;
  /** English text with `{{count}}` where the count goes. */
  defaultText: string;
  count?: number;
  online: boolean;
}

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

function validTime(value: string | Date | null | undefined): number | null {
  if (value === null || value === undefined || value === '') return null;
  const time = value instanceof Date ? value.getTime() : new Date(value).getTime();
  return Number.isFinite(time) ? time : null;
}

/** The label for `user` at `now` (milliseconds). A missing user reads as offline. */
export function presenceLabel(
  user: Pick<UserSummary, 'status' | 'lastSeen'> | null | undefined,
  now: number = Date.now(),
): PresenceLabel {
  const status = user?.status ?? null;
  if (typeof status === 'string' && status.toLowerCase() === 'online') {
    return { key: 'chat.headerOnlineNow', defaultText: 'online now', online: true };
  }
  const lastSeen = validTime(user?.lastSeen);
  if (lastSeen !== null) {
    const elapsed = now - lastSeen;
    // A clock ahead of ours reads as "just now" rather than a negative age.
    if (elapsed < MINUTE_MS) return { key: 'chat.lastSeenNow', defaultText: 'just now', online: false };
    if (elapsed < HOUR_MS) {
      const count = Math.max(1, Math.floor(elapsed / MINUTE_MS));
      return { key: 'chat.lastSeenMinutesAgo', defaultText: 'seen {{count}}m ago', count, online: false };
    }
    if (elapsed < DAY_MS) {
      return {
        key: 'chat.lastSeenHoursAgo',
        defaultText: 'seen {{count}}h ago',
        count: Math.floor(elapsed / HOUR_MS),
        online: false,
      };
    }
    return {
      key: 'chat.lastSeenDaysAgo',
      defaultText: 'seen {{count}}d ago',
      count: Math.floor(elapsed / DAY_MS),
      online: false,
    };
  }
  if (status) return { key: 'chat.headerLastSeenRecently', defaultText: 'last seen recently', online: false };
  return { key: 'chat.headerOffline', defaultText: 'offline', online: false };
}

type Translate = (key: string, defaultText: string, options: { count?: number }) => string;

/** The label as text through a translator such as i18next's `t`. */
export function presenceText(label: PresenceLabel, translate: Translate): string {
  return translate(label.key, label.defaultText, label.count === undefined ? {} : { count: label.count });
}
