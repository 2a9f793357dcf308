// The calls' texts, kept off the start-up table; every calls module that
// draws is handed out only once they are in.
import { createSectionTexts } from '../foundation/i18n';

export const ensureCallsTexts = createSectionTexts({
  en: () => import('../locales/en/calls.json').then((m) => m.default),
  ru: () => import('../locales/ru/calls.json').then((m) => m.default),
  ua: () => import('../locales/ua/calls.json').then((m) => m.default),
});
