import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuthStore } from '../../foundation/session';
import { showError, showSuccess } from '../../foundation/toast';
import { chatTitle } from '../chats/chatPresentation';
import { useChatStore } from '../chats/chatStore';
import { FORWARD_TEXTS, ForwardError, forwardMessage, forwardTargets } from '../messages/forwarding';
import type { Chat, Message } from '../types';
import { Avatar } from './Avatar';
import { PickerDialog } from './PickerDialog';

type Props = {
  message: Message;
  onClose: () => void;
};

/** Lists the user's chats that accept the message and forwards it to the chosen one. */
export function ForwardDialog({ message, onClose }: Props) {
  const { t } = useTranslation();
  const chats = useChatStore((state) => state.chats);
  const userId = useAuthStore((state) => state.user?.id ?? null);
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
      if (error instanceof ForwardError && error.reported) return;
      showError(error instanceof Error && error.message ? error.message : FORWARD_TEXTS.failed);
    } finally {
      setSendingTo(null);
    }
  };

  return (
    <PickerDialog
      title={t('chat.actions.forward', 'Переслать')}
      searchLabel={t('chat.forwardSearch', 'Поиск по чатам')}
      search={search}
      onSearch={setSearch}
      onClose={onClose}
      status={
        sendingTo ? (
          <p role="status" className="px-4 text-sm text-gray-500">
            {t('chat.forwarding', 'Пересылаем...')}
          </p>
        ) : null
      }
    >
      {targets.length === 0 ? (
        <li className="p-4 text-center text-sm text-gray-500">
          {t('chat.noForwardTargets', 'Нет доступных чатов для пересылки этого сообщения')}
        </li>
      ) : null}
      {targets.map(({ chat, title }) => (
        <li key={chat.id}>
          <button
            type="button"
            disabled={sendingTo !== null}
            onClick={() => void forward(chat)}
            className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-gray-100 disabled:opacity-60 dark:hover:bg-gray-800"
          >
            <Avatar name={title} size="sm" />
            <span className="truncate text-gray-900 dark:text-gray-100">{title}</span>
          </button>
        </li>
      ))}
    </PickerDialog>
  );
}
