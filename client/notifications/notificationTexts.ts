// The notification panels' texts beyond the start-up table's "notifications"
// section; a panel's module is handed out only once they are in.
import { createSectionTexts } from '../foundation/i18n';

export const ensureNotificationTexts = createSectionTexts({
  en: () => import('../locales/en/notifications.json').then((m) => m.default),
  ru: () => import('../locales/ru/notifications.json').then((m) => m.default),
  ua: () => import('../locales/ua/notifications.json').then((m) => m.default),
});
