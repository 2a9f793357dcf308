import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { useChatStore } from '../chats/chatStore';
import { presenceLabel, presenceText } from '../realtime/presence';
import type { Chat, UserSummary } from '../types';
import { Avatar } from './Avatar';
import { useTranslate } from './useTranslate';

/** Loaded users other than the signed-in one whose username, e-mail or display name contains `search` (ignoring case). */
export function matchingUsers(users: readonly UserSummary[], selfId: string | null, search: string): UserSummary[] {
  const needle = search.trim().toLowerCase();
  return users.filter(
    (user) =>
      user.id !== selfId &&
      (!needle || [user.username, user.email, user.displayName].some((text) => typeof text === 'string' && text.toLowerCase().includes(needle))),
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
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/40 p-4" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-label={t('chat.startConversation', 'Start Conversation')} className="flex max-h-[80vh] w-full max-w-md flex-col rounded-2xl bg-white shadow-xl dark:bg-gray-900">
        <div className="flex items-center justify-between border-b border-gray-200 px-4 py-3 dark:border-gray-700">
          <h2 className="font-semibold text-gray-900 dark:text-gray-100">{t('chat.startConversation', 'Start Conversation')}</h2>
          <button type="button" aria-label={t('common.close', 'Close')} onClick={onClose} className="rounded p-1 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800">
            <X aria-hidden className="h-5 w-5" />
          </button>
        </div>
        <div className="p-3">
          <input
            autoFocus
            type="search"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder={t('chat.searchUsers', 'Search users...')}
            aria-label={t('chat.searchUsers', 'Search users...')}
            className="w-full rounded-lg border border-gray-300 bg-gray-50 px-3 py-2 text-sm dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
          />
        </div>
        <ul className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">
          {usersLoading && users.length === 0 ? <li role="status" className="p-4 text-center text-sm text-gray-500">{t('common.loading', 'Loading...')}</li> : null}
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
                <button type="button" disabled={opening !== null} onClick={() => void choose(user)} className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-gray-100 disabled:opacity-60 dark:hover:bg-gray-800">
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
        </ul>
      </div>
    </div>
  );
}
