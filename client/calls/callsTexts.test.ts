import { describe, expect, it } from 'vitest';
import english from '../locales/en/calls.json';
import russian from '../locales/ru/calls.json';
import ukrainian from '../locales/ua/calls.json';
import startupEnglish from '../locales/en/translation.json';

function keysOf(tree: unknown, prefix = ''): string[] {
  if (tree === null || typeof tree !== 'object') return [prefix];
  return Object.entries(tree).flatMap(([key, value]) => keysOf(value, prefix ? `${prefix}.${key}` : key));
}

const sources = import.meta.glob(['./**/*.{ts,tsx}', '!**/*.test.*'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

describe('the calls texts', () => {
  it('have the same keys in English, Russian and Ukrainian', () => {
    const russianKeys = keysOf(russian).sort();
    expect(keysOf(english).sort()).toEqual(russianKeys);
    expect(keysOf(ukrainian).sort()).toEqual(russianKeys);
  });

  // A key missing from the tables would show the key itself on screen.
  it('cover every "calls.*" key the calls code names', () => {
    const known = new Set([...keysOf(english), ...keysOf(startupEnglish)]);
    const named = Object.entries(sources).flatMap(([file, source]) =>
      [...source.matchAll(/'(calls\.[\w.]+)'/g)].map((match) => `${file}: ${match[1]}`),
    );
    expect(named.length).toBeGreaterThan(10);
    expect(named.filter((entry) => !known.has(entry.split(': ')[1]))).toEqual([]);
  });
});
