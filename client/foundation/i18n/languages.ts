// Language codes the client knows and how other codes map onto them.
export const SUPPORTED_LANGUAGES = ['en', 'ru', 'ua', 'uk'] as const;
export type SupportedLanguage = (typeof SUPPORTED_LANGUAGES)[number];

/** The languages a user can choose; "uk" is only an alias of "ua". */
export type AppLanguage = 'ru' | 'ua' | 'en';
export const APP_LANGUAGES: readonly AppLanguage[] = ['ru', 'ua', 'en'];

export function isAppLanguage(value: unknown): value is AppLanguage {
  return value === 'ru' || value === 'ua' || value === 'en';
}

/** ru… → "ru", ua…/uk… → "ua", anything else "en" (case-insensitive). */
export function normalizeLanguage(code: string | null | undefined): AppLanguage {
  const lower = (code ?? '').toLowerCase();
  if (lower.startsWith('ru')) return 'ru';
  if (lower.startsWith('ua') || lower.startsWith('uk')) return 'ua';
  return 'en';
}

/** The codes a language's tables are registered under. */
export function languageCodes(language: AppLanguage): SupportedLanguage[] {
  return language === 'ua' ? ['ua', 'uk'] : [language];
}

const DATE_LOCALES: Record<AppLanguage, string> = { ru: 'ru-RU', ua: 'uk-UA', en: 'en-US' };

export function dateLocale(code: string | null | undefined): string {
  return DATE_LOCALES[normalizeLanguage(code)];
}

/** Medium date (and short time when asked); unparseable input is returned unchanged. */
export function formatWorkDate(value: string | number | Date, language: string, withTime = false): string {
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return String(value);
  return new Intl.DateTimeFormat(dateLocale(language), {
    dateStyle: 'medium',
    ...(withTime ? { timeStyle: 'short' as const } : {}),
  }).format(date);
}

/** A code as one of ours, matched whole or by its language part ("en-GB" → "en"); null for others. */
export function supportedLanguageCode(code: string | null | undefined): SupportedLanguage | null {
  const lower = (code ?? '').toLowerCase();
  const supported = (candidate: string): candidate is SupportedLanguage =>
    (SUPPORTED_LANGUAGES as readonly string[]).includes(candidate);
  if (supported(lower)) return lower;
  const part = lower.split('-')[0];
  return supported(part) ? part : null;
}

/** The starting language: the stored one, else the browser's first one we have, else English. */
export function detectLanguage(stored: string | null, browser: readonly string[]): SupportedLanguage {
  for (const code of [stored, ...browser]) {
    const match = supportedLanguageCode(code);
    if (match) return match;
  }
  return 'en';
}
