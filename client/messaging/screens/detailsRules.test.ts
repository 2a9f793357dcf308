import { describe, expect, it } from 'vitest';
import type { Message } from '../types';
import { detailsTab, pinnedMessages, sharedFileLinks } from './detailsRules';

const message = (id: string, content: string, extra: Partial<Message> = {}): Message => ({
  id,
  chatId: 'c1',
  userId: 'u1',
  content,
  createdAt: new Date('2026-01-01T00:00:00Z'),
  updatedAt: new Date('2026-01-01T00:00:00Z'),
  ...extra,
});

describe('sharedFileLinks', () => {
  it.each<[string, string, string[]]>([
    ['a PDF link', 'spec https://ex.org/docs/Plan%20v2.pdf here', ['Plan v2.pdf']],
    ['upper-case extension and a query', 'https://ex.org/a/REPORT.XLSX?dl=1', ['REPORT.XLSX']],
    ['trailing punctuation', 'see https://ex.org/notes.txt.', ['notes.txt']],
    ['two links, one a page', 'https://ex.org/page and https://ex.org/f/data.csv', ['data.csv']],
    ['an image is not a file', 'https://ex.org/pic.png', []],
    ['an extension in the middle of a path', 'https://ex.org/file.pdf/view', []],
    ['no links', 'report.pdf', []],
  ])('%s', (_name, content, names) => {
    expect(sharedFileLinks([message('m1', content)]).map((link) => link.name)).toEqual(names);
  });
});

describe('pinnedMessages', () => {
  it('takes metadata pins and pinned-type messages only', () => {
    const list = [
      message('a', 'x', { metadata: { pinned: true } }),
      message('b', 'y', { type: 'pinned' }),
      message('c', 'z', { metadata: { pinned: false } }),
    ];
    expect(pinnedMessages(list).map((m) => m.id)).toEqual(['a', 'b']);
  });
});

describe('detailsTab', () => {
  it.each<[string | null, string]>([
    [null, 'overview'],
    ['media', 'media'],
    ['files', 'files'],
    ['pinned', 'pinned'],
    ['bogus', 'overview'],
  ])('%s → %s', (value, expected) => {
    expect(detailsTab(value)).toBe(expected);
  });
});
