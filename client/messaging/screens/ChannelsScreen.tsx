import { useTranslation } from 'react-i18next';
import {
  DEFAULT_CHANNEL_AVATAR,
  createChannel,
  listChannels,
  subscribeChannel,
  unsubscribeChannel,
} from '../chats/chatApi';
import { DirectoryScreen } from './DirectoryScreen';

/** "/channels": the channel directory. */
export function ChannelsScreen() {
  const { t } = useTranslation();
  return (
    <DirectoryScreen
      kind="channel"
      defaultEmoji={DEFAULT_CHANNEL_AVATAR}
      filterKey="all"
      list={listChannels}
      join={subscribeChannel}
      leave={unsubscribeChannel}
      create={({ name, description, avatar }) => createChannel({ name, description, avatar })}
      texts={{
        title: t('channels.title', 'Channels'),
        load: 'Failed to load channels',
        join: 'Failed to subscribe',
        leave: 'Failed to unsubscribe',
        create: 'Failed to create channel',
        joinLabel: t('channels.subscribe', 'Subscribe'),
        leaveLabel: t('channels.unsubscribe', 'Unsubscribe'),
        createLabel: t('channels.createChannel', 'Create channel'),
        empty: t('channels.empty', 'No channels yet'),
      }}
    />
  );
}
