import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import {
  NOTIFICATION_CHANNELS,
  enabledChannelCount,
  type NotificationChannel,
} from '../preferences/notificationPreferences';
import { useNotificationPreferencesStore } from '../preferences/notificationPreferencesStore';
import { SwitchRow } from '../../foundation/settings/screen/controls';

const CHANNEL_LABEL_KEYS: Readonly<Record<NotificationChannel, string>> = {
  chat: 'notifications.channels.chats',
  wallet: 'notifications.channels.wallet',
  orders: 'notifications.channels.orders',
  work: 'notifications.channels.work',
  system: 'notifications.channels.system',
};

/** One switch per channel, under the count of those switched on. */
export function ChannelSwitches() {
  const { t } = useTranslation();
  const { channelPreferences, setChannelEnabled } = useNotificationPreferencesStore(
    useShallow((s) => ({ channelPreferences: s.channelPreferences, setChannelEnabled: s.setChannelEnabled })),
  );

  return (
    <div>
      <p className="py-2 text-sm font-medium text-gray-900 dark:text-gray-100">
        {t('notifications.enabledChannels', {
          enabled: enabledChannelCount(channelPreferences),
          total: NOTIFICATION_CHANNELS.length,
        })}
      </p>
      {NOTIFICATION_CHANNELS.map((channel) => (
        <SwitchRow
          key={channel}
          label={t(CHANNEL_LABEL_KEYS[channel])}
          checked={channelPreferences[channel]}
          onChange={(enabled) => setChannelEnabled(channel, enabled)}
        />
      ))}
    </div>
  );
}
