// The notifications subsystem as the rest of the client sees it: the
// preference store, the one permission request, and the settings panel.
import { registerSettingsPanel } from '../foundation/settings/settingsPanels';
import { ensureNotificationTexts } from './notificationTexts';

export {
  useNotificationPreferencesStore,
  initialNotificationPreferences,
  NOTIFICATION_PREFERENCES_STORAGE_KEY,
  type NotificationPreferencesState,
  type NotificationPreferencesActions,
  type NotificationPreferencesStore,
} from './preferences/notificationPreferencesStore';
export {
  NOTIFICATION_CHANNELS,
  type NotificationChannel,
  type ChannelPreferences,
  type NotificationPreferences,
} from './preferences/notificationPreferences';
export { ensureNotificationPermission } from './permission/ensureNotificationPermission';

export const NOTIFICATION_PREFERENCES_PANEL_ID = 'notification-preferences';

/** Hands the settings screen the notification preferences panel (tab "notifications"). */
export function registerNotifications(): void {
  registerSettingsPanel({
    id: NOTIFICATION_PREFERENCES_PANEL_ID,
    tab: 'notifications',
    order: 10,
    load: () =>
      Promise.all([
        import('./NotificationPreferencesPanel').then((m) => m.NotificationPreferencesPanel),
        ensureNotificationTexts(),
      ]).then(([panel]) => panel),
  });
}
