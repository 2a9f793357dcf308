import { afterEach, describe, expect, it } from 'vitest';
import { currentNodeMode, readNodeModeFrom } from './nodeMode';

afterEach(() => readNodeModeFrom(() => 'disabled'));

describe('currentNodeMode', () => {
  it.each<[string, () => unknown, string]>([
    ['a mode the settings hold', () => 'full', 'full'],
    ['a missing field', () => undefined, 'disabled'],
    ['an empty text', () => '', 'disabled'],
    ['a value of another type', () => 1, 'disabled'],
    [
      'settings that fail to read',
      () => {
        throw new Error('storage blocked');
      },
      'disabled',
    ],
  ])('reads %s', (_name, source, mode) => {
    readNodeModeFrom(source);
    expect(currentNodeMode()).toBe(mode);
  });
});
