import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import clsx from 'clsx';
import {
  DEFAULT_GROUP_AVATAR,
  createGroup,
  joinGroup,
  leaveGroup,
  listGroups,
  type GroupPrivacy,
} from '../chats/chatApi';
import { DirectoryScreen } from './DirectoryScreen';

const PRIVACY: readonly GroupPrivacy[] = ['all', 'public', 'private'];

/** "/groups": the group directory with its privacy filter. */
export function GroupsScreen() {
  const { t } = useTranslation();
  const [privacy, setPrivacy] = useState<GroupPrivacy>('all');
  const list = useCallback(() => listGroups(privacy), [privacy]);
  const labels: Record<GroupPrivacy, string> = {
    all: t('groups.filterAll', 'All'),
    public: t('groups.public', 'Public'),
    private: t('groups.private', 'Private'),
  };
  return (
    <DirectoryScreen
      kind="group"
      defaultEmoji={DEFAULT_GROUP_AVATAR}
      filterKey={privacy}
      list={list}
      join={joinGroup}
      leave={leaveGroup}
      create={(entry) => createGroup(entry)}
      texts={{
        title: t('groups.title', 'Groups'),
        load: 'Failed to load groups',
        join: 'Failed to join group',
        leave: 'Failed to leave group',
        create: 'Failed to create group',
        joinLabel: t('groups.join', 'Join'),
        leaveLabel: t('groups.leave', 'Leave'),
        createLabel: t('groups.createGroup', 'Create group'),
        empty: t('groups.empty', 'No groups yet'),
      }}
      filterControl={
        <div role="radiogroup" aria-label={t('groups.privacyFilter', 'Privacy')} className="flex gap-2">
          {PRIVACY.map((value) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={privacy === value}
              onClick={() => setPrivacy(value)}
              className={clsx(
                'rounded-full border px-3 py-1 text-sm',
                privacy === value
                  ? 'border-blue-600 bg-blue-600 text-white'
                  : 'border-gray-300 text-gray-700 dark:border-gray-600 dark:text-gray-200',
              )}
            >
              {labels[value]}
            </button>
          ))}
        </div>
      }
    />
  );
}
