// What the user allows background notifications to do, and the rules a
// stored or typed value must pass before it is kept.

/** The channels a background notification belongs to; "system" when none is given. */
export const NOTIFICATION_CHANNELS = ['chat', 'wallet', 'orders', 'work', 'system'] as const;

export type NotificationChannel = (typeof NOTIFICATION_CHANNELS)[number];

export type ChannelPreferences = Record<NotificationChannel, boolean>;

export interface NotificationPreferences {
  /** Global switch for background notifications. */
  browserNotificationsEnabled: boolean;
  channelPreferences: ChannelPreferences;
  quietHoursEnabled: boolean;
  /** "HH:MM", 24-hour. */
  quietHoursStart: string;
  /** "HH:MM", 24-hour. */
  quietHoursEnd: string;
}

export const DEFAULT_QUIET_HOURS_START = '22:00';
export const DEFAULT_QUIET_HOURS_END = '08:00';

export function allChannelsEnabled(): ChannelPreferences {
  return { chat: true, wallet: true, orders: true, work: true, system: true };
}

export function defaultNotificationPreferences(): NotificationPreferences {
  return {
    browserNotificationsEnabled: true,
    channelPreferences: allChannelsEnabled(),
    quietHoursEnabled: false,
    quietHoursStart: DEFAULT_QUIET_HOURS_START,
    quietHoursEnd: DEFAULT_QUIET_HOURS_END,
  };
}

export function isNotificationChannel(value: unknown): value is NotificationChannel {
  return typeof value === 'string' && (NOTIFICATION_CHANNELS as readonly string[]).includes(value);
}

// Two-digit hours 00-23, a colon, two-digit minutes 00-59; nothing else.
const TIME_OF_DAY = /^(?:[01]\d|2[0-3]):[0-5]\d$/;

/** `value` when it is a 24-hour "HH:MM" time, else `fallback`. */
export function quietHoursTimeOr(value: unknown, fallback: string): string {
  return typeof value === 'string' && TIME_OF_DAY.test(value) ? value : fallback;
}

export function enabledChannelCount(channels: ChannelPreferences): number {
  return NOTIFICATION_CHANNELS.filter((channel) => channels[channel]).length;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const booleanOr = (value: unknown, fallback: boolean): boolean => (typeof value === 'boolean' ? value : fallback);

/**
 * Reads preferences stored by any version of the client, field by field: a
 * field of the wrong type, an unknown channel's switch or a time that breaks
 * the 24-hour rule falls back to its default; missing fields too.
 */
export function readNotificationPreferences(stored: unknown): NotificationPreferences {
  const defaults = defaultNotificationPreferences();
  if (!isRecord(stored)) return defaults;
  const storedChannels = isRecord(stored.channelPreferences) ? stored.channelPreferences : {};
  const channelPreferences = { ...defaults.channelPreferences };
  for (const channel of NOTIFICATION_CHANNELS) {
    channelPreferences[channel] = booleanOr(storedChannels[channel], defaults.channelPreferences[channel]);
  }
  return {
    browserNotificationsEnabled: booleanOr(stored.browserNotificationsEnabled, defaults.browserNotificationsEnabled),
    channelPreferences,
    quietHoursEnabled: booleanOr(stored.quietHoursEnabled, defaults.quietHoursEnabled),
    quietHoursStart: quietHoursTimeOr(stored.quietHoursStart, defaults.quietHoursStart),
    quietHoursEnd: quietHoursTimeOr(stored.quietHoursEnd, defaults.quietHoursEnd),
  };
}
