// The one i18next instance. Tables arrive per language (see tables.ts); the
// entry point waits for the starting language before the first render, so
// translations never suspend rendering.
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import { SUPPORTED_LANGUAGES, detectLanguage, normalizeLanguage } from './languages';
import {
  createNamespaceLoader,
  createSectionLoader,
  loadMessagingTable,
  loadTranslationTable,
  loadWorkTable,
} from './tables';

export const WORK_NAMESPACE = 'work';

const LANGUAGE_STORAGE_KEY = 'i18nextLng';

// Storage that site-data blocking makes unusable counts as empty.
function readStoredLanguage(): string | null {
  try {
    return window.localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    return null;
  }
}

function storeLanguage(language: string): void {
  try {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // Not remembered; the settings state decides the language anyway.
  }
}

const ensureTranslation = createNamespaceLoader(i18n, 'translation', loadTranslationTable);

// The chosen language is remembered, the detected one at start included.
i18n.on('languageChanged', storeLanguage);

const browserLanguages = typeof navigator === 'undefined' ? [] : [...(navigator.languages ?? []), navigator.language];

void i18n.use(initReactI18next).init({
  lng: detectLanguage(readStoredLanguage(), browserLanguages),
  initAsync: false,
  resources: {},
  partialBundledLanguages: true,
  supportedLngs: [...SUPPORTED_LANGUAGES],
  nonExplicitSupportedLngs: true,
  load: 'languageOnly',
  fallbackLng: 'en',
  ns: ['translation'],
  defaultNS: 'translation',
  fallbackNS: 'translation',
  returnNull: false,
  interpolation: { escapeValue: false },
  // The English table is the fallback for keys a language lacks. The Russian
  // and Ukrainian tables cover every key, so it is fetched only when a key
  // turns out to be missing rather than on every start.
  saveMissing: true,
  missingKeyHandler: (_languages, namespace) => {
    if (namespace === 'translation') void ensureTranslation('en').catch(() => undefined);
  },
  react: { useSuspense: false, bindI18nStore: 'added' },
});

// Keep the document's language in step (HTML names Ukrainian "uk"), from the
// language detected at start-up on.
function syncDocumentLanguage(code: string): void {
  const language = normalizeLanguage(code);
  document.documentElement.lang = language === 'ua' ? 'uk' : language;
}
i18n.on('languageChanged', syncDocumentLanguage);
if (i18n.language) syncDocumentLanguage(i18n.language);

/**
 * Makes sure the messaging screens' texts of `language` (default: current) are
 * merged into the "translation" namespace; from the first call on, every
 * language switched to gets them too.
 */
export const ensureMessagingTexts = createSectionLoader(i18n, 'translation', loadMessagingTable);

/** Makes sure the "work" namespace of `language` (default: current) is loaded. */
export const ensureWorkNamespace = createNamespaceLoader(i18n, WORK_NAMESPACE, loadWorkTable);

let latestRequest = 0;

/**
 * Switches the interface language once its table is there. The last call
 * wins when several overlap.
 */
export function switchLanguage(code: string): Promise<void> {
  const request = ++latestRequest;
  return ensureTranslation(code).then(
    async () => {
      if (request === latestRequest && i18n.language !== code) await i18n.changeLanguage(code);
    },
    (error: unknown) => {
      console.warn(`[i18n] Failed to load the "${normalizeLanguage(code)}" translations:`, error);
    },
  );
}

export { i18n };
