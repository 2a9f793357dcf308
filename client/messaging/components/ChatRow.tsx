import { useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Check, FolderPlus, MoreVertical, Pin } from 'lucide-react';
import clsx from 'clsx';
import type { ChatFolder } from '../chats/chatOrganize';
import type { Chat } from '../types';
import { Avatar } from './Avatar';
import { rowMenuPlacement, shortTime } from './chatListSections';

export interface ChatRowView {
  chat: Chat;
  title: string;
  subtitle: string;
  avatar: string | null;
  /** Direct chats: the counterpart's presence. */
  online?: boolean;
  pinned: boolean;
  badge: string | null;
}

type Props = ChatRowView & {
  folders: readonly ChatFolder[];
  chatFolderIds: readonly string[];
  onOpen: () => void;
  onTogglePin: () => void;
  onToggleFolder: (folderId: string) => void;
  onNewFolder: (name: string) => void;
  onRemove: () => void;
};

/** One chat in the list, with its action menu (pin, folders, leave or delete). */
export function ChatRow({
  chat,
  title,
  subtitle,
  avatar,
  online,
  pinned,
  badge,
  folders,
  chatFolderIds,
  ...actions
}: Props) {
  const { t } = useTranslation();
  const [menu, setMenu] = useState<'below' | 'above' | null>(null);
  const [naming, setNaming] = useState(false);
  const [folderName, setFolderName] = useState('');
  const leaves = chat.type === 'group' || chat.type === 'channel';
  const lastTime = shortTime(chat.lastMessage?.createdAt ?? null);

  const close = () => {
    setMenu(null);
    setNaming(false);
    setFolderName('');
  };
  const commitFolder = () => {
    if (folderName.trim()) actions.onNewFolder(folderName);
    close();
  };
  const onNameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') commitFolder();
    else if (event.key === 'Escape') close();
  };
  const item = 'flex w-full items-center gap-2 px-3 py-2 text-left text-sm hover:bg-gray-100 dark:hover:bg-gray-800';

  return (
    <li className="relative">
      <div className="flex items-center gap-1 pr-1 hover:bg-gray-50 dark:hover:bg-gray-800/60">
        <button
          type="button"
          onClick={actions.onOpen}
          className="flex min-w-0 flex-1 items-center gap-3 px-3 py-2 text-left"
        >
          <Avatar name={title} src={avatar} online={online} />
          <span className="min-w-0 flex-1">
            <span className="flex items-center gap-1">
              <span className="truncate font-medium text-gray-900 dark:text-gray-100">{title}</span>
              {pinned ? (
                <Pin aria-label={t('chat.pinned', 'Pinned')} className="h-3 w-3 shrink-0 text-gray-400" />
              ) : null}
              <span className="ml-auto shrink-0 text-xs text-gray-400">{lastTime}</span>
            </span>
            <span className="flex items-center gap-2">
              <span className="truncate text-sm text-gray-500 dark:text-gray-400">{subtitle}</span>
              {badge ? (
                <span
                  className="ml-auto shrink-0 rounded-full bg-blue-600 px-1.5 text-xs font-semibold leading-5 text-white"
                  aria-label={t('chat.unreadLabel', 'Unread messages: {{count}}', { count: chat.unreadCount })}
                >
                  {badge}
                </span>
              ) : null}
            </span>
          </span>
        </button>
        <button
          type="button"
          aria-label={t('chat.chatActions', 'Chat actions')}
          aria-expanded={menu !== null}
          onClick={(event) => {
            if (menu) return close();
            const rect = event.currentTarget.closest('li')?.getBoundingClientRect();
            setMenu(rowMenuPlacement(rect?.bottom ?? 0, window.innerHeight));
          }}
          className="rounded-full p-1.5 text-gray-400 hover:bg-gray-200 dark:hover:bg-gray-700"
        >
          <MoreVertical aria-hidden className="h-4 w-4" />
        </button>
      </div>
      {menu ? (
        <>
          <div className="fixed inset-0 z-20" onClick={close} aria-hidden />
          <div
            role="menu"
            className={clsx(
              'absolute right-2 z-30 w-56 overflow-hidden rounded-xl border border-gray-200 bg-white py-1 shadow-lg dark:border-gray-700 dark:bg-gray-900 dark:text-gray-100',
              menu === 'below' ? 'top-full' : 'bottom-full',
            )}
          >
            <button
              type="button"
              role="menuitem"
              className={item}
              onClick={() => {
                actions.onTogglePin();
                close();
              }}
            >
              <Pin aria-hidden className="h-4 w-4" />
              {pinned ? t('chat.unpin', 'Unpin') : t('chat.pin', 'Pin')}
            </button>
            {folders.map((folder) => (
              <button
                key={folder.id}
                type="button"
                role="menuitemcheckbox"
                aria-checked={chatFolderIds.includes(folder.id)}
                className={item}
                onClick={() => actions.onToggleFolder(folder.id)}
              >
                <span aria-hidden className="h-2 w-2 rounded-full" style={{ backgroundColor: folder.color }} />
                <span className="flex-1 truncate">{folder.name}</span>
                {chatFolderIds.includes(folder.id) ? <Check aria-hidden className="h-4 w-4 text-blue-600" /> : null}
              </button>
            ))}
            {naming ? (
              <div className="px-3 py-2">
                <input
                  autoFocus
                  value={folderName}
                  aria-label={t('chat.folderName', 'Folder name')}
                  onChange={(event) => setFolderName(event.target.value)}
                  onKeyDown={onNameKey}
                  onBlur={commitFolder}
                  className="w-full rounded border border-blue-400 px-2 py-1 text-sm dark:bg-gray-800"
                />
              </div>
            ) : (
              <button type="button" role="menuitem" className={item} onClick={() => setNaming(true)}>
                <FolderPlus aria-hidden className="h-4 w-4" />
                {t('chat.addFolder', 'New folder')}
              </button>
            )}
            <button
              type="button"
              role="menuitem"
              className={clsx(item, 'text-red-600')}
              onClick={() => {
                actions.onRemove();
                close();
              }}
            >
              {leaves ? t('chat.leave', 'Leave') : t('common.delete', 'Delete')}
            </button>
          </div>
        </>
      ) : null}
    </li>
  );
}
