// Notifications: hosts the notification preferences panel(s) other
// subsystems register for this tab.
import { useTranslation } from 'react-i18next';
import { RegisteredPanels } from './RegisteredPanels';
import { SettingsCard } from './controls';

export function NotificationsTab() {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-4">
      <RegisteredPanels
        tab="notifications"
        empty={
          <SettingsCard title={t('settings.nav.notifications', 'Notifications')}>
            <p className="text-sm text-gray-500 dark:text-gray-400">
              {t(
                'settings.notificationsTab.empty',
                'Notification preferences are not available in this version of the app.',
              )}
            </p>
          </SettingsCard>
        }
      />
    </div>
  );
}
