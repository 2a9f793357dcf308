import { describe, expect, it } from 'vitest';
import startupEnglish from '../../locales/en/translation.json';
import startupRussian from '../../locales/ru/translation.json';
import notificationsEnglish from '../../locales/en/notifications.json';
import notificationsRussian from '../../locales/ru/notifications.json';
import notificationsUkrainian from '../../locales/ua/notifications.json';
import publicFilesEnglish from '../../locales/en/public-files.json';
import publicFilesRussian from '../../locales/ru/public-files.json';
import publicFilesUkrainian from '../../locales/ua/public-files.json';

function keysOf(tree: unknown, prefix = ''): string[] {
  if (tree === null || typeof tree !== 'object') return [prefix];
  return Object.entries(tree).flatMap(([key, value]) => keysOf(value, prefix ? `${prefix}.${key}` : key));
}

const sources = import.meta.glob(
  ['../../notifications/**/*.{ts,tsx}', '../../public-files/**/*.{ts,tsx}', '!**/*.test.*'],
  { query: '?raw', import: 'default', eager: true },
) as Record<string, string>;

// Each subsystem's section files with the folder whose code asks for them.
const sections = [
  {
    name: 'notifications',
    folder: 'notifications',
    en: notificationsEnglish,
    ru: notificationsRussian,
    ua: notificationsUkrainian,
  },
  {
    name: 'public-files',
    folder: 'public-files',
    en: publicFilesEnglish,
    ru: publicFilesRussian,
    ua: publicFilesUkrainian,
  },
];

describe.each(sections)('the $name section texts', ({ folder, en, ru, ua }) => {
  it('have the same keys in English, Russian and Ukrainian', () => {
    const russianKeys = keysOf(ru).sort();
    expect(keysOf(en).sort()).toEqual(russianKeys);
    expect(keysOf(ua).sort()).toEqual(russianKeys);
  });

  it('stay out of the start-up table', () => {
    const startup = new Set(keysOf(startupRussian));
    expect(keysOf(ru).filter((key) => startup.has(key))).toEqual([]);
  });

  // A key missing from every table would show the key itself on screen.
  it('together with the start-up table cover every key the code names', () => {
    const files = Object.entries(sources).filter(([file]) => file.includes(`/${folder}/`));
    const named = files.flatMap(([file, source]) =>
      [...source.matchAll(/'((?:settings|notifications)\.[\w.]+)'/g)].map((match) => ({ file, key: match[1] })),
    );
    expect(named.length).toBeGreaterThan(5);
    for (const table of [
      [...keysOf(startupEnglish), ...keysOf(en)],
      [...keysOf(startupRussian), ...keysOf(ru)],
    ]) {
      const known = new Set(table);
      expect(named.filter(({ key }) => !known.has(key)).map(({ file, key }) => `${file}: ${key}`)).toEqual([]);
    }
  });
});
