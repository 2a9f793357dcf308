import { useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { FolderPlus, Settings2, X } from 'lucide-react';
import clsx from 'clsx';
import type { ChatFolder } from '../chats/chatOrganize';
import type { ChatListFilter } from './chatListSections';

type Props = {
  folders: readonly ChatFolder[];
  filter: ChatListFilter;
  onFilter: (filter: ChatListFilter) => void;
  onAddFolder: (name: string) => void;
  onRenameFolder: (id: string, name: string) => void;
  onDeleteFolder: (id: string) => void;
};

const chip = 'flex shrink-0 items-center gap-1 rounded-full border px-3 py-1 text-sm';

/** A folder name field: Enter or leaving it commits, Escape cancels. */
function NameField({
  initial,
  label,
  onCommit,
  onCancel,
}: {
  initial: string;
  label: string;
  onCommit: (name: string) => void;
  onCancel: () => void;
}) {
  const [name, setName] = useState(initial);
  const [done, setDone] = useState(false);
  const finish = (commit: boolean) => {
    if (done) return;
    setDone(true);
    if (commit) onCommit(name);
    else onCancel();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') finish(true);
    else if (event.key === 'Escape') finish(false);
  };
  return (
    <input
      autoFocus
      value={name}
      aria-label={label}
      onChange={(event) => setName(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(true)}
      className="w-28 shrink-0 rounded-full border border-blue-400 bg-white px-3 py-1 text-sm dark:bg-gray-800 dark:text-gray-100"
    />
  );
}

/** "All", "Pinned", one chip per folder, "New folder", and the folder-management mode. */
export function FolderFilters({ folders, filter, onFilter, onAddFolder, onRenameFolder, onDeleteFolder }: Props) {
  const { t } = useTranslation();
  const [managing, setManaging] = useState(false);
  const [creating, setCreating] = useState(false);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const isActive = (candidate: ChatListFilter) =>
    candidate.kind === filter.kind &&
    (candidate.kind !== 'folder' || (filter.kind === 'folder' && filter.folderId === candidate.folderId));
  const chipClass = (active: boolean) =>
    clsx(
      chip,
      active
        ? 'border-blue-600 bg-blue-600 text-white'
        : 'border-gray-300 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-800',
    );

  return (
    <div
      className="flex items-center gap-2 overflow-x-auto px-3 py-2"
      role="toolbar"
      aria-label={t('chat.filters', 'Chat filters')}
    >
      <button
        type="button"
        aria-pressed={filter.kind === 'all'}
        className={chipClass(filter.kind === 'all')}
        onClick={() => onFilter({ kind: 'all' })}
      >
        {t('chat.filterAll', 'All')}
      </button>
      <button
        type="button"
        aria-pressed={filter.kind === 'pinned'}
        className={chipClass(filter.kind === 'pinned')}
        onClick={() => onFilter({ kind: 'pinned' })}
      >
        {t('chat.filterPinned', 'Pinned')}
      </button>
      {folders.map((folder) =>
        renamingId === folder.id ? (
          <NameField
            key={folder.id}
            initial={folder.name}
            label={t('chat.folderName', 'Folder name')}
            onCommit={(name) => {
              if (name.trim()) onRenameFolder(folder.id, name);
              setRenamingId(null);
            }}
            onCancel={() => setRenamingId(null)}
          />
        ) : (
          <span key={folder.id} className={chipClass(isActive({ kind: 'folder', folderId: folder.id }))}>
            <button
              type="button"
              aria-pressed={isActive({ kind: 'folder', folderId: folder.id })}
              onClick={() => onFilter({ kind: 'folder', folderId: folder.id })}
              onDoubleClick={() => managing && setRenamingId(folder.id)}
              className="flex items-center gap-1"
            >
              <span aria-hidden className="h-2 w-2 rounded-full" style={{ backgroundColor: folder.color }} />
              {folder.name}
            </button>
            {managing ? (
              <button
                type="button"
                aria-label={t('chat.deleteFolder', 'Delete folder {{name}}', { name: folder.name })}
                onClick={() => onDeleteFolder(folder.id)}
                className="rounded-full p-0.5 hover:bg-black/10"
              >
                <X aria-hidden className="h-3 w-3" />
              </button>
            ) : null}
          </span>
        ),
      )}
      {creating ? (
        <NameField
          initial=""
          label={t('chat.folderName', 'Folder name')}
          onCommit={(name) => {
            if (name.trim()) onAddFolder(name);
            setCreating(false);
          }}
          onCancel={() => setCreating(false)}
        />
      ) : (
        <button type="button" className={chipClass(false)} onClick={() => setCreating(true)}>
          <FolderPlus aria-hidden className="h-4 w-4" />
          {t('chat.addFolder', 'New folder')}
        </button>
      )}
      {folders.length > 0 ? (
        <button
          type="button"
          aria-label={t('chat.manageFolders', 'Manage folders')}
          aria-pressed={managing}
          onClick={() => setManaging((value) => !value)}
          className={clsx(
            'shrink-0 rounded-full p-1.5',
            managing
              ? 'bg-blue-100 text-blue-700 dark:bg-blue-900/50 dark:text-blue-200'
              : 'text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800',
          )}
        >
          <Settings2 aria-hidden className="h-4 w-4" />
        </button>
      ) : null}
    </div>
  );
}
