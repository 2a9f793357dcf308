import { describe, expect, it } from 'vitest';
import { langRuleApplies, publicLangAction, withLang } from './publicLang';

describe('publicLangAction', () => {
  it.each([
    ['the same language', '?lang=ru', 'ru', { kind: 'none' }],
    ['another known language', '?q=x&lang=en', 'ru', { kind: 'switch', language: 'en' }],
    ['Ukrainian', '?lang=ua', 'en', { kind: 'switch', language: 'ua' }],
    ['no lang', '', 'ru', { kind: 'rewrite', search: '?lang=ru' }],
    ['no lang, other parameters kept', '?q=a%20b', 'en', { kind: 'rewrite', search: '?q=a+b&lang=en' }],
    ['an unknown lang', '?lang=uk', 'ua', { kind: 'rewrite', search: '?lang=ua' }],
  ] as const)('%s', (_, search, current, expected) => {
    expect(publicLangAction(search, current)).toEqual(expected);
  });
});

describe('langRuleApplies', () => {
  it.each([
    ['/', true, false],
    ['/', false, true],
    ['/catalog', true, true],
  ])('%s native=%s → %s', (pathname, native, expected) => {
    expect(langRuleApplies(pathname, native)).toBe(expected);
  });
});

describe('withLang', () => {
  it.each([
    ['/catalog', '/catalog?lang=ru'],
    ['/products?q=x', '/products?q=x&lang=ru'],
    ['/bots?lang=en#top', '/bots?lang=ru#top'],
    ['https://example.org/a', 'https://example.org/a'],
    ['//cdn.example.org/a', '//cdn.example.org/a'],
    ['mailto:help@example.org', 'mailto:help@example.org'],
  ])('%s → %s', (href, expected) => {
    expect(withLang(href, 'ru')).toBe(expected);
  });
});
