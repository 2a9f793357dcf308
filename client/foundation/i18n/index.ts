export { i18n, switchLanguage, ensureWorkNamespace, ensureMessagingTexts, WORK_NAMESPACE } from './i18n';
export {
  APP_LANGUAGES,
  SUPPORTED_LANGUAGES,
  dateLocale,
  formatWorkDate,
  isAppLanguage,
  normalizeLanguage,
  type AppLanguage,
  type SupportedLanguage,
} from './languages';
export { useWorkNamespace } from './useWorkNamespace';
export { createSectionTexts, sectionTableLoader, type SectionTextFiles } from './sectionTexts';
