import { describe, expect, it } from 'vitest';
import { kycLevel } from './kycLevel';

describe('kycLevel', () => {
  it.each([
    ['above full', 5, 'fullKyc'],
    ['full', 3, 'fullKyc'],
    ['fractional above full', 3.5, 'fullKyc'],
    ['e-mail verified', 2, 'emailVerified'],
    ['unverified', 1, 'unverified'],
    ['zero', 0, 'pending'],
    ['negative', -1, 'pending'],
    ['between levels', 1.5, 'pending'],
    ['absent', undefined, 'pending'],
    ['a text', '3', 'pending'],
    ['not a number', Number.NaN, 'pending'],
  ])('%s (%s)', (_, value, expected) => {
    expect(kycLevel(value)).toBe(expected);
  });
});
