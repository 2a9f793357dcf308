// The notification preferences, kept in Web Storage under
// "notification-preferences-v1" as `{ state, version }`. They are read
// synchronously when this module loads; the settings panels and the
// background notification pipeline both read this one store.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { guardedLocalStorage } from '../../foundation/settings';
import {
  DEFAULT_QUIET_HOURS_END,
  DEFAULT_QUIET_HOURS_START,
  defaultNotificationPreferences,
  isNotificationChannel,
  quietHoursTimeOr,
  readNotificationPreferences,
  type NotificationChannel,
  type NotificationPreferences,
} from './notificationPreferences';

export const NOTIFICATION_PREFERENCES_STORAGE_KEY = 'notification-preferences-v1';

export type NotificationPreferencesState = NotificationPreferences;

export interface NotificationPreferencesActions {
  setBrowserNotificationsEnabled: (enabled: boolean) => void;
  setChannelEnabled: (channel: NotificationChannel, enabled: boolean) => void;
  setQuietHoursEnabled: (enabled: boolean) => void;
  /** A value that is not a 24-hour "HH:MM" time stores "22:00". */
  setQuietHoursStart: (time: string) => void;
  /** A value that is not a 24-hour "HH:MM" time stores "08:00". */
  setQuietHoursEnd: (time: string) => void;
  reset: () => void;
}

export type NotificationPreferencesStore = NotificationPreferencesState & NotificationPreferencesActions;

export const initialNotificationPreferences: NotificationPreferencesState = defaultNotificationPreferences();

const storage = guardedLocalStorage('NotificationPreferences', NOTIFICATION_PREFERENCES_STORAGE_KEY);

export const useNotificationPreferencesStore = create<NotificationPreferencesStore>()(
  persist(
    (set) => ({
      ...initialNotificationPreferences,
      setBrowserNotificationsEnabled: (browserNotificationsEnabled) => set({ browserNotificationsEnabled }),
      setChannelEnabled: (channel, enabled) => {
        if (!isNotificationChannel(channel)) return;
        set((state) => ({ channelPreferences: { ...state.channelPreferences, [channel]: enabled } }));
      },
      setQuietHoursEnabled: (quietHoursEnabled) => set({ quietHoursEnabled }),
      setQuietHoursStart: (time) => set({ quietHoursStart: quietHoursTimeOr(time, DEFAULT_QUIET_HOURS_START) }),
      setQuietHoursEnd: (time) => set({ quietHoursEnd: quietHoursTimeOr(time, DEFAULT_QUIET_HOURS_END) }),
      reset: () => set(defaultNotificationPreferences()),
    }),
    {
      name: NOTIFICATION_PREFERENCES_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => storage),
      partialize: ({
        browserNotificationsEnabled,
        channelPreferences,
        quietHoursEnabled,
        quietHoursStart,
        quietHoursEnd,
      }): NotificationPreferencesState => ({
        browserNotificationsEnabled,
        channelPreferences,
        quietHoursEnabled,
        quietHoursStart,
        quietHoursEnd,
      }),
      // Whatever is stored is checked field by field against the defaults.
      merge: (persisted, current) => ({ ...current, ...readNotificationPreferences(persisted) }),
    },
  ),
);
