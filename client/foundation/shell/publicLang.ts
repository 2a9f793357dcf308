// Public pages carry the interface language in their address (`lang`).
import { isAppLanguage, type AppLanguage } from '../i18n';

export type LangAction =
  { kind: 'none' } | { kind: 'switch'; language: AppLanguage } | { kind: 'rewrite'; search: string };

function searchWithLang(search: string, language: AppLanguage): string {
  const params = new URLSearchParams(search);
  params.set('lang', language);
  return `?${params.toString()}`;
}

/**
 * What arriving at a public address asks for: a known `lang` other than the
 * current language switches to it; a missing or unknown one is rewritten to
 * the current language.
 */
export function publicLangAction(search: string, current: AppLanguage): LangAction {
  const lang = new URLSearchParams(search).get('lang');
  if (lang === current) return { kind: 'none' };
  if (isAppLanguage(lang)) return { kind: 'switch', language: lang };
  return { kind: 'rewrite', search: searchWithLang(search, current) };
}

/** The rule does not apply to "/" in the native runtimes (it redirects there). */
export function langRuleApplies(pathname: string, native: boolean): boolean {
  return !(native && pathname === '/');
}

const ABSOLUTE_ADDRESS = /^(?:[a-z][a-z\d+.-]*:|\/\/)/i;

/** `href` with `lang` set; absolute addresses are left alone. */
export function withLang(href: string, language: AppLanguage): string {
  if (ABSOLUTE_ADDRESS.test(href)) return href;
  const hashAt = href.indexOf('#');
  const hash = hashAt >= 0 ? href.slice(hashAt) : '';
  const beforeHash = hashAt >= 0 ? href.slice(0, hashAt) : href;
  const queryAt = beforeHash.indexOf('?');
  const path = queryAt >= 0 ? beforeHash.slice(0, queryAt) : beforeHash;
  const search = queryAt >= 0 ? beforeHash.slice(queryAt) : '';
  return `${path}${searchWithLang(search, language)}${hash}`;
}
