import { useTranslation } from 'react-i18next';

type Props = {
  loading: boolean;
  onLoad: () => void;
};

/** "Load older messages" above the list; disabled while a page is coming. */
export function OlderMessagesButton({ loading, onLoad }: Props) {
  const { t } = useTranslation();
  return (
    <div className="flex justify-center py-2">
      <button
        type="button"
        disabled={loading}
        onClick={onLoad}
        className="rounded-full bg-white px-3 py-1 text-xs text-blue-700 shadow-sm hover:bg-blue-50 disabled:opacity-60 dark:bg-gray-800 dark:text-blue-300"
      >
        {loading
          ? t('chat.loadingOlderMessages', 'Loading older messages...')
          : t('chat.loadOlderMessages', 'Load older messages')}
      </button>
    </div>
  );
}
