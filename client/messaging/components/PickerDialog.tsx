import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';

type Props = {
  title: string;
  searchLabel: string;
  search: string;
  onSearch(text: string): void;
  onClose(): void;
  /** Shown between the search field and the list (progress of the chosen action). */
  status?: ReactNode;
  /** The list's `<li>` entries. */
  children: ReactNode;
};

/** A modal with a search field over a list to pick from; a click outside closes it. */
export function PickerDialog({ title, searchLabel, search, onSearch, onClose, status, children }: Props) {
  const { t } = useTranslation();
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4"
      onClick={(event) => event.target === event.currentTarget && onClose()}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="flex max-h-[80vh] w-full max-w-md flex-col rounded-2xl bg-white shadow-xl dark:bg-gray-900"
      >
        <div className="flex items-center justify-between border-b border-gray-200 px-4 py-3 dark:border-gray-700">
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
        <div className="p-3">
          <input
            autoFocus
            type="search"
            value={search}
            onChange={(event) => onSearch(event.target.value)}
            placeholder={searchLabel}
            aria-label={searchLabel}
            className="w-full rounded-lg border border-gray-300 bg-gray-50 px-3 py-2 text-sm dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
          />
        </div>
        {status}
        <ul className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">{children}</ul>
      </div>
    </div>
  );
}
