import { describe, expect, it } from 'vitest';
import type { Message } from '../types';
import {
  DEFAULT_PAGINATION,
  capWindow,
  mergePage,
  mergeRepaired,
  nextPagination,
  repairTriggerAfterLoad,
  toMessage,
  type PageRequest,
} from './windowMerge';

const base = Date.UTC(2024, 0, 1);

function msg(id: string, minute: number, extra: Partial<Message> = {}): Message {
  const createdAt = new Date(base + minute * 60_000);
  return { id, chatId: 'c1', userId: 'u1', content: id, createdAt, updatedAt: createdAt, ...extra };
}

const ids = (messages: Message[]): string[] => messages.map((message) => message.id);
const request = (fields: Partial<PageRequest>): PageRequest => ({
  limit: 50,
  offset: 0,
  afterMessageId: null,
  reconcile: false,
  ...fields,
});

describe('mergePage', () => {
  const window = [msg('a', 1), msg('b', 2), msg('c', 3), msg('d', 4)];

  it.each([
    ['reconcile with an empty page empties the window', window, [], request({ reconcile: true }), []],
    ['reconcile into an empty window takes the page', [], [msg('x', 9)], request({ reconcile: true }), ['x']],
    [
      'reconcile keeps older messages strictly before the first fetched and replaces the rest (c was deleted on the service)',
      window,
      [msg('b', 2, { content: 'edited' }), msg('d', 4), msg('e', 5)],
      request({ reconcile: true }),
      ['a', 'b', 'd', 'e'],
    ],
    ['delta with an empty page leaves the window', window, [], request({ afterMessageId: 'd' }), ['a', 'b', 'c', 'd']],
    [
      'delta merges by id and sorts',
      window,
      [msg('e', 5), msg('c', 3)],
      request({ afterMessageId: 'b' }),
      ['a', 'b', 'c', 'd', 'e'],
    ],
    [
      'an older page (offset) merges by id',
      window,
      [msg('z', 0), msg('a', 1)],
      request({ offset: 50 }),
      ['z', 'a', 'b', 'c', 'd'],
    ],
    ['a first page into an empty window takes it', [], [msg('b', 2), msg('a', 1)], request({}), ['b', 'a']],
    [
      'a first page without reconcile never drops local messages',
      window,
      [msg('d', 4)],
      request({}),
      ['a', 'b', 'c', 'd'],
    ],
  ])('%s', (_name, current, fetched, req, expected) => {
    expect(ids(mergePage(current, fetched, req))).toEqual(expected);
  });

  it('lets the fetched copy win for an id both hold', () => {
    const merged = mergePage([msg('a', 1)], [msg('a', 1, { content: 'new' })], request({ offset: 50 }));
    expect(merged[0].content).toBe('new');
  });

  it('orders equal times by id as text', () => {
    const merged = mergePage([msg('m2', 1)], [msg('m10', 1)], request({ offset: 50 }));
    expect(ids(merged)).toEqual(['m10', 'm2']);
  });
});

describe('capWindow', () => {
  const many = Array.from({ length: 250 }, (_, index) => msg(`m${index}`, index));

  it('keeps the newest 200 by position while windowing is on', () => {
    const capped = capWindow(many, true);
    expect(capped).toHaveLength(200);
    expect(capped[0].id).toBe('m50');
    expect(capped[199].id).toBe('m249');
  });

  it('keeps everything with windowing off', () => {
    expect(capWindow(many, false)).toHaveLength(250);
  });
});

describe('nextPagination', () => {
  const previous = { ...DEFAULT_PAGINATION, offset: 100, afterMessageId: 'old' };

  it.each([
    [
      'offset page advances the offset',
      { limit: 50, offset: 0, afterMessageId: null },
      undefined,
      { limit: 50, offset: 50, afterMessageId: null, mode: 'offset' },
    ],
    [
      'older page',
      { limit: 50, offset: 50, afterMessageId: null },
      undefined,
      { limit: 50, offset: 100, afterMessageId: null, mode: 'offset' },
    ],
    [
      'delta keeps the old offset and mode delta',
      { limit: 20, offset: 0, afterMessageId: 'm9' },
      undefined,
      { limit: 20, offset: 100, afterMessageId: 'm9', mode: 'delta' },
    ],
    [
      "the service's answer wins",
      { limit: 50, offset: 0, afterMessageId: 'm9' },
      { afterMessageId: 'm12', mode: 'offset' as const },
      { limit: 50, offset: 100, afterMessageId: 'm12', mode: 'offset' },
    ],
  ])('%s', (_name, req, answer, expected) => {
    expect(nextPagination(previous, req, answer)).toEqual(expected);
  });

  it.each([
    ['a reconcile that kept older pages leaves the offset where they took it', true, 100],
    ['a reconcile that replaced the whole window starts over', false, 50],
  ])('%s', (_name, keptOlder, offset) => {
    expect(nextPagination(previous, { limit: 50, offset: 0, afterMessageId: null }, undefined, keptOlder).offset).toBe(
      offset,
    );
  });
});

describe('repairTriggerAfterLoad', () => {
  it.each([
    ['empty first page', request({}), 0, 10, 'empty-server-response'],
    ['empty reconcile', request({ reconcile: true }), 0, 10, 'empty-server-response'],
    ['initial load of 50 into a window of 120', request({}), 50, 120, 'server-history-regression'],
    ['reconcile shorter than the window is normal', request({ reconcile: true }), 50, 120, null],
    ['full answer', request({}), 50, 50, null],
    ['empty older page', request({ offset: 50 }), 0, 120, null],
    ['empty delta', request({ afterMessageId: 'x' }), 0, 120, null],
  ])('%s', (_name, req, fetched, previous, expected) => {
    expect(repairTriggerAfterLoad(req, fetched, previous)).toBe(expected);
  });
});

describe('mergeRepaired', () => {
  const at = (minute: number): Date => new Date(base + minute * 60_000);

  it.each([
    [
      'a deleted repaired copy beats a newer live copy',
      { updatedAt: at(30) },
      { updatedAt: at(5), deletedAt: at(6) },
      'repaired',
    ],
    [
      'a deleted local copy beats a newer live repaired copy',
      { updatedAt: at(5), deletedAt: at(6) },
      { updatedAt: at(30) },
      'local',
    ],
    ['the later edit wins', { updatedAt: at(5) }, { updatedAt: at(5), editedAt: at(9) }, 'repaired'],
    ['a tie keeps the local copy', { updatedAt: at(5) }, { updatedAt: at(5) }, 'local'],
    ['an older repaired copy loses', { updatedAt: at(9) }, { updatedAt: at(5) }, 'local'],
  ])('%s', (_name, local, repaired, winner) => {
    const merged = mergeRepaired(
      [msg('a', 1, { ...local, content: 'local' })],
      [msg('a', 1, { ...repaired, content: 'repaired' })],
    );
    expect(merged).toHaveLength(1);
    expect(merged[0].content).toBe(winner);
  });

  it('adds new ids in order', () => {
    expect(ids(mergeRepaired([msg('b', 2)], [msg('c', 3), msg('a', 1)]))).toEqual(['a', 'b', 'c']);
  });
});

describe('toMessage', () => {
  it('turns texts into dates and falls back to createdAt for updatedAt', () => {
    const message = toMessage({
      id: 'a',
      chatId: 'c',
      userId: 'u',
      content: 'x',
      createdAt: '2024-01-01T00:00:00.000Z',
      editedAt: null,
    });
    expect(message.createdAt).toEqual(new Date('2024-01-01T00:00:00.000Z'));
    expect(message.updatedAt).toEqual(message.createdAt);
    expect(message.editedAt).toBeNull();
    expect('deletedAt' in message).toBe(false);
  });
});
