import { describe, expect, it } from 'vitest';
import russian from '../../locales/ru/translation.json';
import sections from '../../locales/ua/sections.json';
import profileSafety from '../../locales/ua/profile-safety.json';
import { convertText, deriveUkrainianTable, type TranslationTree, type UkrainianRules } from './ukrainian';
import { ukrainianRules } from './ukrainianRules';
import { ukrainianTable } from './ukrainianTable';

describe('convertText with the shipped rules', () => {
  it.each([
    ['a whole phrase', 'Кошелёк', 'Гаманець'],
    ['a phrase no fragment would produce', 'Отмена', 'Скасувати'],
    ['several fragments in one text', 'Не удалось загрузить сообщения', 'Не вдалося завантажити повідомлення'],
    ['every occurrence of a fragment', 'Ошибка: ошибка и ошибка', 'Помилка: помилка і помилка'],
    ['a text no rule covers', 'Тёмная сторона Луны', 'Тёмная сторона Луны'],
    ['placeholders are kept', 'Не удалось открыть {{name}}', 'Не вдалося відкрити {{name}}'],
  ])('%s', (_, input, expected) => {
    expect(convertText(input, ukrainianRules)).toBe(expected);
  });

  it('ships 93 phrases and 76 fragments', () => {
    expect([Object.keys(ukrainianRules.phrases).length, ukrainianRules.fragments.length]).toEqual([93, 76]);
  });
});

describe('convertText rule order', () => {
  const chained: UkrainianRules = {
    phrases: {},
    fragments: [
      ['ab', 'X'],
      ['X', 'Y'],
    ],
  };
  const reversed: UkrainianRules = {
    phrases: {},
    fragments: [
      ['X', 'Y'],
      ['ab', 'X'],
    ],
  };

  it.each([
    ['later fragments see earlier results', chained, 'ab ab', 'Y Y'],
    ['earlier fragments do not see later results', reversed, 'ab', 'X'],
    [
      'a matching phrase skips the fragments',
      { phrases: { ab: 'phrase' }, fragments: chained.fragments },
      'ab',
      'phrase',
    ],
  ])('%s', (_, rules, input, expected) => {
    expect(convertText(input, rules)).toBe(expected);
  });
});

describe('deriveUkrainianTable', () => {
  const rules: UkrainianRules = { phrases: { Да: 'Так' }, fragments: [['ошибка', 'помилка']] };
  const source: TranslationTree = {
    common: { yes: 'Да' },
    chat: { error: 'ошибка', nested: { list: ['Да', 'ошибка', 3], flag: true, empty: null } },
    profile: { title: 'Профиль', safety: { title: 'Безопасность' } },
  };

  it('converts texts through nested sections and lists, leaving other values alone', () => {
    const table = deriveUkrainianTable(source, rules);
    expect(table.chat).toEqual({ error: 'помилка', nested: { list: ['Так', 'помилка', 3], flag: true, empty: null } });
  });

  it('lets hand-written sections replace converted ones and merges nested additions', () => {
    const table = deriveUkrainianTable(
      source,
      rules,
      { common: { yes: 'Авжеж' } },
      { profile: { safety: { title: 'Безпека' } } },
    );
    expect(table.common).toEqual({ yes: 'Авжеж' });
    expect(table.profile).toEqual({ title: 'Профиль', safety: { title: 'Безпека' } });
  });

  it('does not change its input', () => {
    const before = JSON.stringify(source);
    deriveUkrainianTable(source, rules, { common: {} });
    expect(JSON.stringify(source)).toBe(before);
  });
});

type Leaf = [path: string, value: unknown];
function leaves(tree: unknown, prefix = ''): Leaf[] {
  if (tree === null || typeof tree !== 'object') return [[prefix, tree]];
  return Object.entries(tree).flatMap(([key, value]) => leaves(value, prefix ? `${prefix}.${key}` : key));
}

describe('the shipped Ukrainian table', () => {
  const handWritten = new Set([...Object.keys(sections), 'profile.safety']);
  const isHandWritten = (path: string) =>
    [...handWritten].some((section) => path === section || path.startsWith(`${section}.`));
  const ukrainian = new Map(leaves(ukrainianTable));

  it('has every Russian key', () => {
    const missing = leaves(russian).filter(([path]) => !ukrainian.has(path));
    expect(missing).toEqual([]);
  });

  it('holds the converted Russian text outside the hand-written sections', () => {
    const wrong = leaves(russian)
      .filter(([path]) => !isHandWritten(path))
      .filter(([path, text]) => ukrainian.get(path) !== convertText(String(text), ukrainianRules));
    expect(wrong).toEqual([]);
  });

  it('takes the hand-written sections as written', () => {
    expect(ukrainianTable.common).toEqual(sections.common);
    expect(ukrainianTable.settings).toEqual(sections.settings);
    expect((ukrainianTable.profile as TranslationTree).safety).toEqual(profileSafety);
  });
});
