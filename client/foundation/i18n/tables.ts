// Each language's tables are a separate module, fetched when the language is
// first used, so start-up carries only the language on screen.
import type { i18n as I18n } from 'i18next';
import { languageCodes, normalizeLanguage, type AppLanguage } from './languages';
import type { TranslationTree } from './ukrainian';

export type TableLoader = (language: AppLanguage) => Promise<TranslationTree>;

/** Registers `table` under every code of `language`, merged deeply over what is there. */
export function addTable(i18n: I18n, language: AppLanguage, namespace: string, table: TranslationTree): void {
  for (const code of languageCodes(language)) {
    i18n.addResourceBundle(code, namespace, table, true, true);
  }
}

/**
 * Answers a loader that makes sure `namespace` of a language is present:
 * nothing happens when either of the language's codes has it; otherwise the
 * table is fetched once (concurrent callers share the fetch) and added under
 * every code of the language.
 */
export function createNamespaceLoader(i18n: I18n, namespace: string, loadTable: TableLoader) {
  const pending = new Map<AppLanguage, Promise<void>>();

  return function ensureNamespace(code: string = i18n.language): Promise<void> {
    const language = normalizeLanguage(code);
    if (languageCodes(language).some((c) => i18n.hasResourceBundle(c, namespace))) {
      return Promise.resolve();
    }
    let request = pending.get(language);
    if (!request) {
      request = loadTable(language)
        .then((table) => addTable(i18n, language, namespace, table))
        .finally(() => pending.delete(language));
      pending.set(language, request);
    }
    return request;
  };
}

/**
 * Answers a loader for a part of a namespace kept in its own files (the texts
 * of one subsystem): fetched once per language, merged deeply into the
 * namespace, and fetched for every later language too once it has been asked
 * for, so a language switch on such a screen finds its texts.
 */
export function createSectionLoader(i18n: I18n, namespace: string, loadTable: TableLoader) {
  const loaded = new Set<AppLanguage>();
  const pending = new Map<AppLanguage, Promise<void>>();
  let following = false;

  function ensureSection(code: string = i18n.language): Promise<void> {
    const language = normalizeLanguage(code);
    if (!following) {
      following = true;
      i18n.on('languageChanged', (next: string) => void ensureSection(next).catch(() => undefined));
    }
    if (loaded.has(language)) return Promise.resolve();
    let request = pending.get(language);
    if (!request) {
      request = loadTable(language)
        .then((table) => {
          addTable(i18n, language, namespace, table);
          loaded.add(language);
        })
        .finally(() => pending.delete(language));
      pending.set(language, request);
    }
    return request;
  }
  return ensureSection;
}

export const loadTranslationTable: TableLoader = async (language) => {
  switch (language) {
    case 'en':
      return (await import('../../locales/en/translation.json')).default;
    case 'ru':
      return (await import('../../locales/ru/translation.json')).default;
    case 'ua':
      return (await import('./ukrainianTable')).ukrainianTable;
  }
};

export const loadWorkTable: TableLoader = async (language) => {
  switch (language) {
    case 'en':
      return (await import('../../locales/en/work.json')).default;
    case 'ru':
      return (await import('../../locales/ru/work.json')).default;
    case 'ua': {
      const [russian, sections, { deriveUkrainianTable }, { ukrainianRules }] = await Promise.all([
        import('../../locales/ru/work.json'),
        import('../../locales/ua/work-sections.json'),
        import('./ukrainian'),
        import('./ukrainianRules'),
      ]);
      return deriveUkrainianTable(russian.default, ukrainianRules, sections.default);
    }
  }
};

/** The messaging screens' texts: sections of the "translation" namespace kept apart from start-up. */
export const loadMessagingTable: TableLoader = async (language) => {
  switch (language) {
    case 'en':
      return (await import('../../locales/en/messaging.json')).default;
    case 'ru':
      return (await import('../../locales/ru/messaging.json')).default;
    case 'ua': {
      const [russian, { deriveUkrainianTable }, { ukrainianRules }] = await Promise.all([
        import('../../locales/ru/messaging.json'),
        import('./ukrainian'),
        import('./ukrainianRules'),
      ]);
      return deriveUkrainianTable(russian.default, ukrainianRules);
    }
  }
};
