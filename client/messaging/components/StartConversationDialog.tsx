import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useChatStore } from '../chats/chatStore';
import { presenceLabel, presenceText } from '../realtime/presence';
import type { Chat, UserSummary } from '../types';
import { Avatar } from './Avatar';
import { useTranslate } from './useTranslate';
import { PickerDialog } from './PickerDialog';

/** Loaded users other than the signed-in one whose username, e-mail or display name contains `search` (ignoring case). */
export function matchingUsers(users: readonly UserSummary[], selfId: string | null, search: string): UserSummary[] {
  const needle = search.trim().toLowerCase();
  return users.filter(
    (user) =>
      user.id !== selfId &&
      (!needle ||
        [user.username, user.email, user.displayName].some(
          (text) => typeof text === 'string' && text.toLowerCase().includes(needle),
        )),
  );
}

type Props = {
  selfId: string | null;
  onClose: () => void;
  onOpened: (chat: Chat) => void;
};

/** Picks a user and opens (or creates) the direct chat with them. */
export function StartConversationDialog({ selfId, onClose, onOpened }: Props) {
  const { t } = useTranslation();
  const translate = useTranslate();
  const users = useChatStore((state) => state.users);
  const usersLoading = useChatStore((state) => state.usersLoading);
  const [search, setSearch] = useState('');
  const [opening, setOpening] = useState<string | null>(null);

  useEffect(() => {
    void useChatStore
      .getState()
      .loadUsers('')
      .catch(() => undefined);
  }, []);

  const shown = useMemo(() => matchingUsers(users, selfId, search), [users, selfId, search]);
  const now = Date.now();

  const choose = async (user: UserSummary) => {
    if (opening) return;
    setOpening(user.id);
    try {
      const chat = await useChatStore.getState().getOrCreateDirectChat(user.id);
      setSearch('');
      onOpened(chat);
    } catch {
      // The store has reported it.
    } finally {
      setOpening(null);
    }
  };

  return (
    <PickerDialog
      title={t('chat.startConversation', 'Start Conversation')}
      searchLabel={t('chat.searchUsers', 'Search users...')}
      search={search}
      onSearch={setSearch}
      onClose={onClose}
    >
      {usersLoading && users.length === 0 ? (
        <li role="status" className="p-4 text-center text-sm text-gray-500">
          {t('common.loading', 'Loading...')}
        </li>
      ) : null}
      {!usersLoading && shown.length === 0 ? (
        <li className="p-4 text-center text-sm text-gray-500">
          {search.trim() ? t('chat.noUsersFound', 'No users found') : t('chat.noUsersAvailable', 'No users available')}
        </li>
      ) : null}
      {shown.map((user) => {
        const name = user.displayName || user.username;
        const presence = presenceLabel(user, now);
        return (
          <li key={user.id}>
            <button
              type="button"
              disabled={opening !== null}
              onClick={() => void choose(user)}
              className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-gray-100 disabled:opacity-60 dark:hover:bg-gray-800"
            >
              <Avatar name={name} src={user.avatar} online={presence.online} />
              <span className="min-w-0">
                <span className="block truncate font-medium text-gray-900 dark:text-gray-100">{name}</span>
                <span className="block truncate text-xs text-gray-500">{presenceText(presence, translate)}</span>
                {user.email ? <span className="block truncate text-xs text-gray-400">{user.email}</span> : null}
              </span>
            </button>
          </li>
        );
      })}
    </PickerDialog>
  );
}
