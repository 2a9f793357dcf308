import { afterEach, describe, expect, it, vi } from 'vitest';
import { createInstance } from 'i18next';
import english from '../../locales/en/translation.json';
import russian from '../../locales/ru/translation.json';
import englishMessaging from '../../locales/en/messaging.json';
import russianMessaging from '../../locales/ru/messaging.json';
import englishSettings from '../../locales/en/settings.json';
import russianSettings from '../../locales/ru/settings.json';
import sections from '../../locales/ua/sections.json';
import profileSafety from '../../locales/ua/profile-safety.json';
import { detectLanguage, formatWorkDate, normalizeLanguage } from './languages';
import {
  addTable,
  createNamespaceLoader,
  createSectionLoader,
  loadMessagingTable,
  loadWorkTable,
  type TableLoader,
} from './tables';

function keysOf(tree: unknown, prefix = ''): string[] {
  if (tree === null || typeof tree !== 'object') return [prefix];
  return Object.entries(tree).flatMap(([key, value]) => keysOf(value, prefix ? `${prefix}.${key}` : key));
}

describe('normalizeLanguage', () => {
  it.each([
    ['ru', 'ru'],
    ['ru-RU', 'ru'],
    ['UK', 'ua'],
    ['uk-UA', 'ua'],
    ['ua', 'ua'],
    ['en-GB', 'en'],
    ['de', 'en'],
    ['', 'en'],
  ])('%s → %s', (code, expected) => {
    expect(normalizeLanguage(code)).toBe(expected);
  });
});

describe('detectLanguage', () => {
  it.each<[string, string | null, string[], string]>([
    ['the stored language first', 'ua', ['en-US', 'ru'], 'ua'],
    ['a stored regional code by its language', 'ru-RU', ['en-US'], 'ru'],
    ['the browser when nothing is stored', null, ['ru-RU', 'en'], 'ru'],
    ['past a stored code we do not have', 'de', ['uk-UA'], 'uk'],
    ['the first browser language we have', null, ['de-DE', 'fr', 'en-GB'], 'en'],
    ['English when none is ours', 'xx', ['de', 'fr'], 'en'],
  ])('takes %s', (_case, stored, browser, expected) => {
    expect(detectLanguage(stored, browser)).toBe(expected);
  });
});

describe('formatWorkDate', () => {
  it('returns an unparseable date unchanged', () => {
    expect(formatWorkDate('not a date', 'ru')).toBe('not a date');
  });

  it('uses the locale of the normalised language', () => {
    const date = new Date(Date.UTC(2026, 0, 15, 12));
    expect(formatWorkDate(date, 'uk')).toBe(new Intl.DateTimeFormat('uk-UA', { dateStyle: 'medium' }).format(date));
  });
});

describe('the translation tables', () => {
  it.each([
    ['translation', russian, english],
    ['messaging', russianMessaging, englishMessaging],
    ['settings', russianSettings, englishSettings],
  ])('English and Russian %s tables have the same keys', (_name, ru, en) => {
    expect(keysOf(ru).sort()).toEqual(keysOf(en).sort());
  });

  it('keeps the messaging texts out of the start-up table', () => {
    const startup = new Set(keysOf(russian));
    expect(keysOf(russianMessaging).filter((key) => startup.has(key))).toEqual([]);
  });

  it.each(Object.keys(sections))('the hand-written Ukrainian "%s" section has the Russian keys', (section) => {
    const russianSection = (russian as Record<string, unknown>)[section];
    expect(keysOf((sections as Record<string, unknown>)[section]).sort()).toEqual(keysOf(russianSection).sort());
  });

  // A key missing from a table shows the code's default text whatever the
  // language, and sends for the English fallback table.
  it('has every key the screens ask for', () => {
    const sources = import.meta.glob(
      ['../../messaging/**/*.{ts,tsx}', '../../foundation/**/*.{ts,tsx}', '!**/*.test.*'],
      {
        query: '?raw',
        import: 'default',
        eager: true,
      },
    ) as Record<string, string>;
    const known = [...keysOf(russian), ...keysOf(russianMessaging), ...keysOf(russianSettings)];
    const covered = (key: string) => known.some((entry) => entry === key || entry.startsWith(`${key}_`));
    const asked = Object.entries(sources).flatMap(([file, source]) =>
      [...source.matchAll(/\bt\(\s*'([\w.]+)'/g)].map((match) => ({ file, key: match[1] })),
    );
    expect(asked.length).toBeGreaterThan(100);
    expect(asked.filter(({ key }) => !covered(key)).map(({ file, key }) => `${file}: ${key}`)).toEqual([]);
  });

  it('the hand-written profile.safety has the Russian keys', () => {
    expect(keysOf(profileSafety).sort()).toEqual(keysOf(russian.profile.safety).sort());
  });
});

describe('createNamespaceLoader', () => {
  afterEach(() => vi.restoreAllMocks());

  function setup(load: TableLoader) {
    const i18n = createInstance();
    void i18n.init({ initAsync: false, resources: {}, lng: 'en' });
    return { i18n, ensure: createNamespaceLoader(i18n, 'work', load) };
  }

  it('shares one fetch between concurrent callers and registers both Ukrainian codes', async () => {
    const load = vi.fn<TableLoader>(async () => ({ nav: { hub: 'Центр' } }));
    const { i18n, ensure } = setup(load);
    await Promise.all([ensure('ua'), ensure('uk'), ensure('uk-UA')]);
    expect(load).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledWith('ua');
    expect(i18n.getResource('ua', 'work', 'nav.hub')).toBe('Центр');
    expect(i18n.getResource('uk', 'work', 'nav.hub')).toBe('Центр');
  });

  it('does not fetch when one code of the language already has the namespace', async () => {
    const load = vi.fn<TableLoader>(async () => ({}));
    const { i18n, ensure } = setup(load);
    i18n.addResourceBundle('uk', 'work', { a: 'b' });
    await ensure('ua');
    expect(load).not.toHaveBeenCalled();
  });

  it('adds a table deeply merged over existing keys, overwriting them, under every code', () => {
    const { i18n } = setup(async () => ({}));
    i18n.addResourceBundle('uk', 'work', { nav: { hub: 'old', resume: 'Резюме' } });
    addTable(i18n, 'ua', 'work', { nav: { hub: 'Центр' } });
    expect(i18n.getResourceBundle('uk', 'work')).toEqual({ nav: { hub: 'Центр', resume: 'Резюме' } });
    expect(i18n.getResourceBundle('ua', 'work')).toEqual({ nav: { hub: 'Центр' } });
  });

  it('fetches again after a failed fetch', async () => {
    const load = vi
      .fn<TableLoader>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValueOnce({ nav: { hub: 'Hub' } });
    const { i18n, ensure } = setup(load);
    await expect(ensure('en')).rejects.toThrow('offline');
    await ensure('en');
    expect(i18n.getResource('en', 'work', 'nav.hub')).toBe('Hub');
  });
});

describe('createSectionLoader', () => {
  it('merges a section into the namespace once per language and follows later language switches', async () => {
    const i18n = createInstance();
    void i18n.init({ initAsync: false, resources: { ru: { translation: { chat: { title: 'Чаты' } } } }, lng: 'ru' });
    const load = vi.fn<TableLoader>(async (language) => ({ chat: { send: language === 'ru' ? 'Отправить' : 'Send' } }));
    const ensure = createSectionLoader(i18n, 'translation', load);

    await Promise.all([ensure(), ensure('ru-RU')]);
    expect(load).toHaveBeenCalledTimes(1);
    expect(i18n.t('chat.send')).toBe('Отправить');
    expect(i18n.t('chat.title')).toBe('Чаты');

    await i18n.changeLanguage('en');
    await vi.waitFor(() => expect(i18n.getResource('en', 'translation', 'chat.send')).toBe('Send'));
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe('loadMessagingTable', () => {
  it('derives the Ukrainian messaging texts from the Russian ones', async () => {
    const ukrainian = await loadMessagingTable('ua');
    expect(keysOf(ukrainian).sort()).toEqual(keysOf(russianMessaging).sort());
    expect(ukrainian).not.toEqual(russianMessaging);
  });
});

describe('loadWorkTable', () => {
  it('derives the Ukrainian work table and keeps its hand-written sections', async () => {
    const [ukrainian, russianWork] = await Promise.all([loadWorkTable('ua'), loadWorkTable('ru')]);
    expect((ukrainian.status as Record<string, string>).DRAFT).toBe('Чернетка');
    expect((ukrainian.hub as Record<string, string>).loadFailed).not.toBe(
      (russianWork.hub as Record<string, string>).loadFailed,
    );
    expect((ukrainian.hub as Record<string, string>).loadFailed).toContain('Не вдалося');
  });
});
