// The storage-node settings texts, kept off the start-up table; the panel's
// module is handed out only once they are in.
import { createSectionTexts } from '../foundation/i18n';

export const ensurePublicFilesTexts = createSectionTexts({
  en: () => import('../locales/en/public-files.json').then((m) => m.default),
  ru: () => import('../locales/ru/public-files.json').then((m) => m.default),
  ua: () => import('../locales/ua/public-files.json').then((m) => m.default),
});
