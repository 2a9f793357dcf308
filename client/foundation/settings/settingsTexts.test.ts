import { describe, expect, it } from 'vitest';
import english from '../../locales/en/settings.json';
import { sectionTableLoader } from '../i18n';
import { SETTINGS_TEXT_FILES } from './settingsTexts';

const loadSettingsTable = sectionTableLoader(SETTINGS_TEXT_FILES);

function leafKeys(tree: unknown, prefix = ''): string[] {
  if (tree === null || typeof tree !== 'object') return [prefix];
  return Object.entries(tree).flatMap(([key, value]) => leafKeys(value, prefix ? `${prefix}.${key}` : key));
}

function interpolations(tree: unknown): Map<string, string> {
  const found = new Map<string, string>();
  const walk = (node: unknown, path: string) => {
    if (typeof node === 'string') found.set(path, (node.match(/{{\w+}}/g) ?? []).sort().join());
    else if (node && typeof node === 'object') for (const [k, v] of Object.entries(node)) walk(v, `${path}.${k}`);
  };
  walk(tree, '');
  return found;
}

describe('the settings screen tables', () => {
  it.each(['ru', 'ua'] as const)('%s has exactly the English keys, with the same placeholders', async (language) => {
    const table = await loadSettingsTable(language);
    expect(leafKeys(table).sort()).toEqual(leafKeys(english).sort());
    expect(interpolations(table)).toEqual(interpolations(english));
  });
});
