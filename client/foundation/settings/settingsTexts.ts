// The settings screen's texts: a section of the "translation" namespace kept
// in files of its own (locales/<language>/settings.json), fetched with the
// screen so that the first page's download does not carry them.
import { createSectionTexts, type SectionTextFiles } from '../i18n';

export const SETTINGS_TEXT_FILES: SectionTextFiles = {
  en: () => import('../../locales/en/settings.json').then((m) => m.default),
  ru: () => import('../../locales/ru/settings.json').then((m) => m.default),
  ua: () => import('../../locales/ua/settings.json').then((m) => m.default),
};

/**
 * Makes sure the settings screen's texts of `language` (default: current) are
 * merged into "translation"; from the first call on, every language switched
 * to gets them too.
 */
export const ensureSettingsTexts = createSectionTexts(SETTINGS_TEXT_FILES);
