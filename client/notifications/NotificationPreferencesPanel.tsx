import { useTranslation } from 'react-i18next';
import { useNotificationPreferencesStore } from './preferences/notificationPreferencesStore';
import { ChannelSwitches } from './panel/ChannelSwitches';
import { PermissionRow } from './panel/PermissionRow';
import { QuietHoursFields } from './panel/QuietHoursFields';
import { SwitchRow } from '../foundation/settings/screen/controls';

/** The settings screen's notification preferences; every control saves at once. */
export function NotificationPreferencesPanel() {
  const { t } = useTranslation();
  const backgroundEnabled = useNotificationPreferencesStore((s) => s.browserNotificationsEnabled);
  const setBackgroundEnabled = useNotificationPreferencesStore((s) => s.setBrowserNotificationsEnabled);

  return (
    <section className="divide-y divide-gray-200 rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-900 dark:divide-gray-800">
      <PermissionRow />
      <SwitchRow label={t('notifications.background')} checked={backgroundEnabled} onChange={setBackgroundEnabled} />
      <ChannelSwitches />
      <QuietHoursFields />
    </section>
  );
}
