import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ensureWorkNamespace } from './i18n';

/** Loads the "work" namespace for the current language; `ready` once it is there. */
export function useWorkNamespace() {
  const { t, i18n } = useTranslation('work');
  const [loadedFor, setLoadedFor] = useState<string | null>(null);

  useEffect(() => {
    let active = true;
    const language = i18n.language;
    ensureWorkNamespace(language).then(
      () => active && setLoadedFor(language),
      (error: unknown) => console.warn('[i18n] Failed to load the work translations:', error),
    );
    return () => {
      active = false;
    };
  }, [i18n.language]);

  return { t, ready: loadedFor === i18n.language };
}
