import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { showError, showSuccess } from '../../foundation/toast';
import { chatTitle } from '../chats/chatPresentation';
import { FORWARD_TEXTS, forwardMessage, forwardTargets } from '../messages/forwarding';
import type { Chat, Message } from '../types';
import { Avatar } from './Avatar';

type Props = {
  message: Message;
  chats: readonly Chat[];
  userId: string | null;
  onClose: () => void;
};

/** Lists the chats that accept the message and forwards it to the chosen one. */
export function ForwardDialog({ message, chats, userId, onClose }: Props) {
  const { t } = useTranslation();
  const [search, setSearch] = useState('');
  const [sendingTo, setSendingTo] = useState<string | null>(null);
  const targets = useMemo(() => {
    const needle = search.trim().toLowerCase();
    return forwardTargets(chats, message)
      .map((chat) => ({ chat, title: chatTitle(chat, userId) }))
      .filter(({ title }) => !needle || title.toLowerCase().includes(needle));
  }, [chats, message, search, userId]);

  const forward = async (chat: Chat) => {
    if (sendingTo) return;
    setSendingTo(chat.id);
    try {
      const { chatTitle: title } = await forwardMessage(message, chat.id);
      showSuccess(t(FORWARD_TEXTS.successKey, FORWARD_TEXTS.success, { chatTitle: title }));
      onClose();
    } catch (error) {
      showError(error instanceof Error && error.message ? error.message : FORWARD_TEXTS.failed);
    } finally {
      setSendingTo(null);
    }
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-label={t('chat.actions.forward', 'Переслать')} className="flex max-h-[80vh] w-full max-w-md flex-col rounded-2xl bg-white shadow-xl dark:bg-gray-900">
        <div className="flex items-center justify-between border-b border-gray-200 px-4 py-3 dark:border-gray-700">
          <h2 className="font-semibold text-gray-900 dark:text-gray-100">{t('chat.actions.forward', 'Переслать')}</h2>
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
            placeholder={t('chat.forwardSearch', 'Поиск по чатам')}
            aria-label={t('chat.forwardSearch', 'Поиск по чатам')}
            className="w-full rounded-lg border border-gray-300 bg-gray-50 px-3 py-2 text-sm dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
          />
        </div>
        {sendingTo ? <p role="status" className="px-4 text-sm text-gray-500">{t('chat.forwarding', 'Пересылаем...')}</p> : null}
        <ul className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">
          {targets.length === 0 ? <li className="p-4 text-center text-sm text-gray-500">{t('chat.noForwardTargets', 'Нет доступных чатов для пересылки этого сообщения')}</li> : null}
          {targets.map(({ chat, title }) => (
            <li key={chat.id}>
              <button type="button" disabled={sendingTo !== null} onClick={() => void forward(chat)} className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-gray-100 disabled:opacity-60 dark:hover:bg-gray-800">
                <Avatar name={title} size="sm" />
                <span className="truncate text-gray-900 dark:text-gray-100">{title}</span>
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
