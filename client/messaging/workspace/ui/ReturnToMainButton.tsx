// "Return to main window" ("Returning..." while the request runs). It may be
// drawn in the desktop title bar, outside the page's router, so what it does
// comes from the page (`useReturnToMain`).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

export function ReturnToMainButton({ route, onReturn }: { route: string; onReturn: () => Promise<void> }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);

  const onClick = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await onReturn();
    } catch (error) {
      console.error('Failed to return detached workspace window', error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <button
      type="button"
      title={route}
      disabled={busy}
      onClick={() => void onClick()}
      className="shrink-0 rounded-md border border-gray-300 px-2 py-1 text-xs font-medium text-gray-700 hover:bg-gray-100 disabled:opacity-60 dark:border-gray-700 dark:text-gray-200 dark:hover:bg-gray-800"
    >
      {busy ? t('workspace.detached.returning') : t('workspace.detached.returnToMain')}
    </button>
  );
}
