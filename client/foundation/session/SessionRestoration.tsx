import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import clsx from 'clsx';
import { PAGE_MIN_HEIGHT } from '../chrome/windowSize';
import { detectRuntime } from '../runtime';
import { needsSessionRestoration, restoreSession } from './restoreSession';

export function RestoringSession() {
  const { t } = useTranslation();
  return (
    <div
      role="status"
      className={clsx(PAGE_MIN_HEIGHT, 'flex items-center justify-center text-sm text-gray-500 dark:text-gray-400')}
    >
      {t('common.restoringSession', 'Restoring session...')}
    </div>
  );
}

type Props = { children: ReactNode };

/**
 * Start-up gate of the application root: on the desktop and Android it shows
 * only "Restoring session..." until `restoreSession` has finished, then its
 * children; elsewhere it renders the children at once.
 */
export function SessionRestoration({ children }: Props) {
  const [ready, setReady] = useState(() => !needsSessionRestoration(detectRuntime()));
  useEffect(() => {
    if (ready) return;
    let mounted = true;
    void restoreSession().finally(() => {
      if (mounted) setReady(true);
    });
    return () => {
      mounted = false;
    };
  }, [ready]);
  return ready ? children : <RestoringSession />;
}
