import { describe, expect, it } from 'vitest';
import { impliedCallState, isActiveCallState, normaliseParticipants, type CallState } from './callState';

describe('participant lists', () => {
  it.each<[name: string, list: unknown[], normalised: string[], state: CallState]>([
    ['empty ids and repeats go, the rest sorted', ['b', 'a', 'a', ''], ['a', 'b'], 'connected'],
    ['one participant is still ringing', ['a'], ['a'], 'ringing'],
    ['nobody is ringing', [], [], 'ringing'],
    ['only repeats of one id', ['x', 'x', 'x'], ['x'], 'ringing'],
    ['values that are not ids are dropped', ['u2', null, 7, 'u1', undefined], ['u1', 'u2'], 'connected'],
    ['locale-aware order, not code-unit order', ['b', 'B', 'a'], ['a', 'b', 'B'], 'connected'],
  ])('%s', (_name, list, normalised, state) => {
    const participants = normaliseParticipants(list);
    expect(participants).toEqual(normalised);
    expect(impliedCallState(participants)).toBe(state);
  });
});

describe('active call states', () => {
  it.each<[CallState, boolean]>([
    ['idle', false],
    ['connecting', true],
    ['ringing', true],
    ['connected', true],
    ['reconnecting', true],
    ['ended', false],
    ['failed', false],
  ])('%s → %s', (state, active) => {
    expect(isActiveCallState(state)).toBe(active);
  });
});
