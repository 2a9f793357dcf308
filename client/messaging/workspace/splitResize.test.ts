import { describe, expect, it } from 'vitest';
import { resizeSplit } from './splitResize';

const rounded = (sizes: number[] | null) => sizes?.map((size) => Math.round(size * 1000) / 1000) ?? null;

describe('resizeSplit', () => {
  it.each<[string, number[], number, number, number, number[]]>([
    ['weight follows the pointer: 100 px of 1000 is a tenth of the sum', [1, 1], 0, 100, 1000, [1.2, 0.8]],
    ['a negative drag grows the second child', [1, 1], 0, -250, 1000, [0.5, 1.5]],
    ['only the two neighbours change', [2, 1, 1], 1, 40, 400, [2, 1.4, 0.6]],
    ['the first child stops at 8 % of the sum', [1, 1], 0, -5000, 1000, [0.16, 1.84]],
    ['the second child stops at 8 % of the sum', [1, 3], 0, 5000, 1000, [3.68, 0.32]],
    ['a child under the floor is lifted to it', [0.1, 1.9], 0, 0, 1000, [0.16, 1.84]],
  ])('%s', (_name, sizes, handle, delta, length, expected) => {
    const next = resizeSplit(sizes, handle, delta, length)!;
    expect(rounded(next)).toEqual(expected);
    expect(next[handle] + next[handle + 1]).toBeCloseTo(sizes[handle] + sizes[handle + 1]);
  });

  it.each<[string, number[], number, number, number]>([
    ['a split of length 0', [1, 1], 0, 50, 0],
    ['a negative length', [1, 1], 0, 50, -10],
    ['a non-finite length', [1, 1], 0, 50, Number.NaN],
    ['a non-finite drag', [1, 1], 0, Number.POSITIVE_INFINITY, 100],
    ['a handle after the last child', [1, 1], 1, 10, 100],
    ['a negative handle', [1, 1], -1, 10, 100],
    ['a non-positive size', [1, 0], 0, 10, 100],
    ['two neighbours too small to both keep the floor', [10, 0.5, 0.5], 1, 10, 100],
  ])('ignores %s', (_name, sizes, handle, delta, length) => {
    expect(resizeSplit(sizes, handle, delta, length)).toBeNull();
  });

  it('does not change the sizes it was given', () => {
    const sizes = [1, 1];
    resizeSplit(sizes, 0, 100, 1000);
    expect(sizes).toEqual([1, 1]);
  });
});
