import { describe, expect, it } from 'vitest';
import { PIP_CORNER_KEY, cornerPosition, isDrag, nearestCorner, readPipCorner, writePipCorner } from './pipLayout';

const PHONE = { width: 400, height: 800 };

describe('self-view placement', () => {
  it.each([
    { corner: 'top-left' as const, expected: { x: 16, y: 72 } },
    { corner: 'top-right' as const, expected: { x: 400 - 16 - 96, y: 72 } },
    { corner: 'bottom-left' as const, expected: { x: 16, y: 800 - 108 - 144 } },
    { corner: 'bottom-right' as const, expected: { x: 288, y: 548 } },
  ])('$corner rests clear of the edges and bars', ({ corner, expected }) => {
    expect(cornerPosition(corner, PHONE)).toEqual(expected);
  });

  it.each([
    { name: 'let go near the bottom left', at: { x: 40, y: 500 }, corner: 'bottom-left' },
    { name: 'let go just right of the middle, high up', at: { x: 160, y: 100 }, corner: 'top-right' },
    { name: 'let go just left of the middle, low down', at: { x: 140, y: 420 }, corner: 'bottom-left' },
  ])('snaps when $name', ({ at, corner }) => {
    expect(nearestCorner(at, PHONE)).toBe(corner);
  });

  it.each([
    { name: 'a wobble of 8 px is a tap', to: { x: 8, y: 0 }, drag: false },
    { name: 'a diagonal past 8 px is a drag', to: { x: 6, y: 6 }, drag: true },
  ])('$name', ({ to, drag }) => {
    expect(isDrag({ x: 0, y: 0 }, to)).toBe(drag);
  });

  it('remembers the corner for the session and ignores anything else stored there', () => {
    const storage = new Map<string, string>();
    const store = {
      getItem: (key: string) => storage.get(key) ?? null,
      setItem: (key: string, value: string) => void storage.set(key, value),
    };
    expect(readPipCorner(store)).toBe('top-right');
    writePipCorner(store, 'bottom-left');
    expect(storage.get(PIP_CORNER_KEY)).toBe('bottom-left');
    expect(readPipCorner(store)).toBe('bottom-left');
    storage.set(PIP_CORNER_KEY, 'middle');
    expect(readPipCorner(store)).toBe('top-right');
  });
});
