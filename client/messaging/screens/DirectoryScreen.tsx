import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Lock, Plus, Users, X } from 'lucide-react';
import { getErrorMessage } from '../../foundation/http';
import { useRuntime } from '../../foundation/runtime';
import { showError } from '../../foundation/toast';
import { useAuthStore } from '../../foundation/session';
import { useChatStore } from '../chats/chatStore';

/** A group or channel card as the directory shows it. */
export interface DirectoryEntry {
  id: string;
  name: string;
  description?: string | null;
  avatar?: string | null;
  isPrivate?: boolean;
  members: number;
  isMember: boolean;
  roles?: { admin?: string[] };
}

export interface NewDirectoryEntry {
  name: string;
  description: string;
  avatar: string;
  isPrivate: boolean;
}

export interface DirectoryTexts {
  title: string;
  load: string;
  join: string;
  leave: string;
  create: string;
  joinLabel: string;
  leaveLabel: string;
  createLabel: string;
  empty: string;
}

type Props = {
  kind: 'group' | 'channel';
  texts: DirectoryTexts;
  defaultEmoji: string;
  /** Reloaded whenever `filterKey` changes. */
  filterKey: string;
  filterControl?: ReactNode;
  list: () => Promise<DirectoryEntry[]>;
  join: (id: string) => Promise<void>;
  leave: (id: string) => Promise<void>;
  create: (entry: NewDirectoryEntry) => Promise<unknown>;
};

const failure = (error: unknown, fallback: string) => getErrorMessage(error, fallback, 'error-first');

/** The shared body of the group and channel directories. */
export function DirectoryScreen({
  kind,
  texts,
  defaultEmoji,
  filterKey,
  filterControl,
  list,
  join,
  leave,
  create,
}: Props) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { isDesktop } = useRuntime();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const [entries, setEntries] = useState<DirectoryEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const latest = useRef(0);
  const listRef = useRef(list);
  useEffect(() => {
    listRef.current = list;
  }, [list]);

  const reload = useCallback(async () => {
    const request = ++latest.current;
    setLoading(true);
    try {
      const next = await listRef.current();
      if (request !== latest.current) return;
      setEntries(next);
      setError(null);
    } catch (cause) {
      if (request !== latest.current) return;
      setError(failure(cause, texts.load));
    } finally {
      if (request === latest.current) setLoading(false);
    }
  }, [texts.load]);

  useEffect(() => {
    void reload();
  }, [reload, filterKey]);

  const act = async (id: string, run: (id: string) => Promise<void>, fallback: string) => {
    setBusyId(id);
    try {
      await run(id);
      await reload();
    } catch (cause) {
      showError(failure(cause, fallback));
    } finally {
      setBusyId(null);
    }
  };

  const open = async (id: string) => {
    await useChatStore
      .getState()
      .loadChats()
      .catch(() => undefined);
    useChatStore.getState().selectChat(id);
    navigate(isDesktop ? `/chats/thread/${encodeURIComponent(id)}` : '/chats');
  };

  return (
    <div className="mx-auto flex h-full max-w-3xl flex-col gap-4 overflow-y-auto p-4">
      <div className="flex items-center justify-between gap-2">
        <h1 className="text-xl font-semibold text-gray-900 dark:text-gray-100">{texts.title}</h1>
        <button
          type="button"
          onClick={() => setCreating(true)}
          className="flex items-center gap-1 rounded-lg bg-blue-600 px-3 py-2 text-sm font-medium text-white hover:bg-blue-700"
        >
          <Plus aria-hidden className="h-4 w-4" />
          {texts.createLabel}
        </button>
      </div>
      {filterControl}
      {error ? (
        <p role="alert" className="rounded-lg bg-red-50 p-3 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-300">
          {error}
        </p>
      ) : null}
      {loading && entries.length === 0 ? (
        <p role="status" className="text-sm text-gray-500">
          {t('common.loading', 'Loading...')}
        </p>
      ) : null}
      {!loading && !error && entries.length === 0 ? <p className="text-sm text-gray-500">{texts.empty}</p> : null}
      <ul className="grid gap-3 sm:grid-cols-2">
        {entries.map((entry) => {
          const isAdmin = kind === 'group' && !!userId && (entry.roles?.admin ?? []).includes(userId);
          return (
            <li
              key={entry.id}
              className="flex flex-col gap-2 rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-900"
            >
              <div className="flex items-center gap-3">
                <span
                  aria-hidden
                  className="flex h-10 w-10 items-center justify-center rounded-full bg-gray-100 text-2xl dark:bg-gray-800"
                >
                  {entry.avatar || defaultEmoji}
                </span>
                <div className="min-w-0 flex-1">
                  <p className="truncate font-medium text-gray-900 dark:text-gray-100">{entry.name}</p>
                  <p className="flex items-center gap-1 text-xs text-gray-500">
                    {kind === 'group' ? (
                      <>
                        {entry.isPrivate ? <Lock aria-hidden className="h-3 w-3" /> : null}
                        {entry.isPrivate ? t('groups.private', 'Private') : t('groups.public', 'Public')} ·{' '}
                      </>
                    ) : null}
                    <Users aria-hidden className="h-3 w-3" />
                    {entry.members} {t('chat.members', 'Members')}
                  </p>
                </div>
                {entry.isMember ? (
                  <span className="rounded-full bg-green-100 px-2 py-0.5 text-xs text-green-800 dark:bg-green-900/40 dark:text-green-200">
                    {t('groups.joined', 'Joined')}
                  </span>
                ) : null}
              </div>
              {entry.description ? (
                <p className="text-sm text-gray-600 dark:text-gray-300">{entry.description}</p>
              ) : null}
              <div className="flex gap-2">
                {entry.isMember ? (
                  <>
                    <button
                      type="button"
                      onClick={() => void open(entry.id)}
                      className="rounded-lg bg-blue-600 px-3 py-1.5 text-sm text-white hover:bg-blue-700"
                    >
                      {t('groups.open', 'Open')}
                    </button>
                    {!isAdmin ? (
                      <button
                        type="button"
                        disabled={busyId === entry.id}
                        onClick={() => void act(entry.id, leave, texts.leave)}
                        className="rounded-lg border border-gray-300 px-3 py-1.5 text-sm text-gray-700 hover:bg-gray-100 disabled:opacity-60 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-800"
                      >
                        {texts.leaveLabel}
                      </button>
                    ) : null}
                  </>
                ) : (
                  <button
                    type="button"
                    disabled={busyId === entry.id}
                    onClick={() => void act(entry.id, join, texts.join)}
                    className="rounded-lg bg-blue-600 px-3 py-1.5 text-sm text-white hover:bg-blue-700 disabled:opacity-60"
                  >
                    {texts.joinLabel}
                  </button>
                )}
              </div>
            </li>
          );
        })}
      </ul>
      {creating ? (
        <CreateDialog
          kind={kind}
          title={texts.createLabel}
          defaultEmoji={defaultEmoji}
          onClose={() => setCreating(false)}
          onCreate={async (entry) => {
            try {
              await create(entry);
              setCreating(false);
              await reload();
            } catch (cause) {
              showError(failure(cause, texts.create));
            }
          }}
        />
      ) : null}
    </div>
  );
}

function CreateDialog({
  kind,
  title,
  defaultEmoji,
  onClose,
  onCreate,
}: {
  kind: 'group' | 'channel';
  title: string;
  defaultEmoji: string;
  onClose: () => void;
  onCreate: (entry: NewDirectoryEntry) => Promise<void>;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [avatar, setAvatar] = useState(defaultEmoji);
  const [isPrivate, setIsPrivate] = useState(false);
  const [saving, setSaving] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim() || saving) return;
    setSaving(true);
    await onCreate({ name, description, avatar: avatar.trim() || defaultEmoji, isPrivate });
    setSaving(false);
  };
  const field =
    'w-full rounded-lg border border-gray-300 bg-gray-50 px-3 py-2 text-sm dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100';
  return (
    <div
      className="fixed inset-0 z-40 flex items-center justify-center bg-black/40 p-4"
      onClick={(event) => event.target === event.currentTarget && onClose()}
    >
      <form
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onSubmit={(event) => void submit(event)}
        className="flex w-full max-w-md flex-col gap-3 rounded-2xl bg-white p-5 shadow-xl dark:bg-gray-900"
      >
        <div className="flex items-center justify-between">
          <h2 className="font-semibold text-gray-900 dark:text-gray-100">{title}</h2>
          <button
            type="button"
            aria-label={t('common.close', 'Close')}
            onClick={onClose}
            className="rounded p-1 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800"
          >
            <X aria-hidden className="h-5 w-5" />
          </button>
        </div>
        <label className="text-sm text-gray-700 dark:text-gray-300">
          {t('groups.name', 'Name')}
          <input required value={name} onChange={(event) => setName(event.target.value)} className={field} />
        </label>
        <label className="text-sm text-gray-700 dark:text-gray-300">
          {t('groups.description', 'Description')}
          <textarea
            value={description}
            onChange={(event) => setDescription(event.target.value)}
            className={field}
            rows={3}
          />
        </label>
        <label className="text-sm text-gray-700 dark:text-gray-300">
          {t('groups.emoji', 'Emoji')}
          <input value={avatar} onChange={(event) => setAvatar(event.target.value)} className={field} maxLength={16} />
        </label>
        {kind === 'group' ? (
          <label className="flex items-center gap-2 text-sm text-gray-700 dark:text-gray-300">
            <input type="checkbox" checked={isPrivate} onChange={(event) => setIsPrivate(event.target.checked)} />
            {t('groups.privateSwitch', 'Private group')}
          </label>
        ) : null}
        <button
          type="submit"
          disabled={!name.trim() || saving}
          className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-700 disabled:opacity-60"
        >
          {t('groups.create', 'Create')}
        </button>
      </form>
    </div>
  );
}
