import { describe, expect, it } from 'vitest';
import { rowsAround, rowsInView, spacersOf } from './rowSpan';

// Ten rows of 100 px: row i spans i*100 .. i*100+100.
const even = Array.from({ length: 10 }, () => 100);

describe('rowsInView', () => {
  it.each<[string, readonly number[], number, number, number, [number, number]]>([
    ['a view inside the list, no margin', even, 250, 450, 0, [2, 5]],
    ['a view on row edges takes no neighbour', even, 200, 400, 0, [2, 4]],
    ['the margin widens both sides', even, 450, 550, 200, [2, 8]],
    ['a view at the end', even, 800, 1000, 100, [7, 10]],
    ['a view past the end keeps the last row', even, 1500, 1700, 0, [9, 10]],
    ['a view above the start keeps the first row', even, -500, -300, 0, [0, 1]],
    ['rows of different heights', [10, 500, 10, 10, 300], 505, 515, 0, [1, 3]],
    ['no rows', [], 0, 100, 100, [0, 0]],
  ])('%s', (_name, heights, top, bottom, margin, [start, end]) => {
    expect(rowsInView(heights, top, bottom, margin)).toEqual({ start, end });
  });
});

describe('rowsAround', () => {
  it.each<[string, number, number, number, [number, number]]>([
    ['a row in the middle is centred', 5, 200, 0, [4, 7]],
    ['the first row', 0, 300, 0, [0, 2]],
    ['the last row, with a margin', 9, 200, 100, [7, 10]],
    ['an unmeasured view still draws the row', 3, 0, 0, [3, 4]],
  ])('%s', (_name, index, viewHeight, margin, [start, end]) => {
    expect(rowsAround(even, index, viewHeight, margin)).toEqual({ start, end });
  });
});

describe('spacersOf', () => {
  it.each<[string, readonly number[], [number, number], [number, number]]>([
    ['rows on both sides', [10, 20, 30, 40, 50], [1, 3], [10, 90]],
    ['every row drawn', [10, 20], [0, 2], [0, 0]],
    ['only the last row drawn', [10, 20, 30], [2, 3], [30, 0]],
  ])('%s', (_name, heights, [start, end], [above, below]) => {
    expect(spacersOf(heights, { start, end })).toEqual({ above, below });
  });
});
