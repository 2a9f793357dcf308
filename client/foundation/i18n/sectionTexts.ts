// Texts a subsystem keeps in its own locale files (locales/{en,ru}/<name>.json),
// merged into the "translation" namespace when its screen or panel first
// loads, so that they stay off the first page's download. The Ukrainian texts
// come from a hand-written locales/ua/<name>.json when there is one, else they
// are derived from the Russian file by the conversion rules.
import { i18n } from './i18n';
import { createSectionLoader, type TableLoader } from './tables';
import type { TranslationTree } from './ukrainian';

export interface SectionTextFiles {
  en: () => Promise<TranslationTree>;
  ru: () => Promise<TranslationTree>;
  /** Hand-written Ukrainian, with the Russian file's keys. */
  ua?: () => Promise<TranslationTree>;
}

/** The loader of a subsystem's section files. */
export function sectionTableLoader(files: SectionTextFiles): TableLoader {
  return async (language) => {
    switch (language) {
      case 'en':
        return files.en();
      case 'ru':
        return files.ru();
      case 'ua': {
        if (files.ua) return files.ua();
        const [russian, { deriveUkrainianTable }, { ukrainianRules }] = await Promise.all([
          files.ru(),
          import('./ukrainian'),
          import('./ukrainianRules'),
        ]);
        return deriveUkrainianTable(russian, ukrainianRules);
      }
    }
  };
}

/**
 * Answers `ensure(language?)`: makes sure the section's texts of `language`
 * (default: current) are in the "translation" namespace, and from the first
 * call on follows every language switched to.
 */
export function createSectionTexts(files: SectionTextFiles): (code?: string) => Promise<void> {
  return createSectionLoader(i18n, 'translation', sectionTableLoader(files));
}
