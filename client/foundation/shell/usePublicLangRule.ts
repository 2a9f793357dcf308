import { useEffect } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { useRuntime } from '../runtime';
import { useSettingsStore } from '../settings';
import { langRuleApplies, publicLangAction } from './publicLang';

/** Keeps a public page's `lang` and the interface language in step. */
export function usePublicLangRule(): void {
  const { pathname, search, hash } = useLocation();
  const navigate = useNavigate();
  const { isWeb } = useRuntime();
  const language = useSettingsStore((s) => s.language);
  const setLanguage = useSettingsStore((s) => s.setLanguage);

  useEffect(() => {
    if (!langRuleApplies(pathname, !isWeb)) return;
    const action = publicLangAction(search, language);
    if (action.kind === 'switch') setLanguage(action.language);
    else if (action.kind === 'rewrite') navigate({ pathname, search: action.search, hash }, { replace: true });
  }, [pathname, search, hash, isWeb, language, setLanguage, navigate]);
}
