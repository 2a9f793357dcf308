import { describe, expect, it } from 'vitest';
import { currentRange, FIRST_ROWS, type Span } from './useRowSpan';

const keys = (prefix: string, count: number) => Array.from({ length: count }, (_, i) => `${prefix}${i}`);
const ten = keys('k', 10);
const span = (first: number, last: number, toEnd = false): Span => ({
  first: `k${first}`,
  last: `k${last}`,
  start: first,
  end: last + 1,
  toEnd,
});

describe('currentRange', () => {
  it.each<[string, readonly string[], Span | null, [number, number]]>([
    ['before any measuring: the newest rows', keys('k', FIRST_ROWS + 5), null, [5, FIRST_ROWS + 5]],
    ['a short list before any measuring: all of it', ten, null, [0, 10]],
    ['the same rows after an older page came in above', [...keys('p', 5), ...ten], span(2, 5), [7, 11]],
    ['a span at the end takes in a new last row', [...ten, 'new'], span(6, 9, true), [6, 11]],
    ['a span above the end leaves a new last row out', [...ten, 'new'], span(2, 5), [2, 6]],
    ['a removed first row is replaced by its neighbour', ten.filter((key) => key !== 'k2'), span(2, 5), [2, 5]],
    ['a removed last row keeps the position', ten.filter((key) => key !== 'k5'), span(2, 5), [2, 6]],
    ['a list sharing neither row (a search): the newest rows', ['a', 'b', 'c'], span(2, 5), [0, 3]],
    ['an emptied list', [], span(2, 5), [0, 0]],
  ])('%s', (_name, list, chosen, [start, end]) => {
    expect(currentRange(list, chosen)).toEqual({ start, end });
  });
});
