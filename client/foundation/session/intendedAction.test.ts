import { beforeEach, describe, expect, it } from 'vitest';
import {
  buildAuthUrl,
  consumeIntendedAction,
  getIntendedAction,
  INTENDED_ACTION_KEY,
  setIntendedAction,
} from './intendedAction';

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
});

const record = (action: string, nextPath: string) => JSON.stringify({ action, nextPath, createdAt: 1 });

describe('intended action storage', () => {
  it('writes both storages with the creation time', () => {
    setIntendedAction({ action: 'buy', nextPath: '/market/p/1', context: { qty: 2 } }, 42);
    for (const storage of [sessionStorage, localStorage]) {
      expect(JSON.parse(storage.getItem(INTENDED_ACTION_KEY)!)).toEqual({
        action: 'buy',
        nextPath: '/market/p/1',
        context: { qty: 2 },
        createdAt: 42,
      });
    }
  });

  it.each([
    ['session storage first', record('a', '/from-session'), record('b', '/from-local'), '/from-session'],
    ['local storage when session has none', null, record('b', '/from-local'), '/from-local'],
    ['local storage when session is unreadable', '{broken', record('b', '/from-local'), '/from-local'],
    ['none without createdAt', JSON.stringify({ action: 'a', nextPath: '/x' }), null, null],
    ['none without nextPath', JSON.stringify({ action: 'a', createdAt: 1 }), null, null],
    ['none for a non-object', '"text"', null, null],
  ])('reads %s', (_name, inSession, inLocal, nextPath) => {
    if (inSession !== null) sessionStorage.setItem(INTENDED_ACTION_KEY, inSession);
    if (inLocal !== null) localStorage.setItem(INTENDED_ACTION_KEY, inLocal);
    expect(getIntendedAction()?.nextPath ?? null).toBe(nextPath);
  });

  it('consuming answers the action once and clears both storages', () => {
    setIntendedAction({ action: 'apply', nextPath: '/work/jobs/7' });
    expect(consumeIntendedAction()?.action).toBe('apply');
    expect(sessionStorage.getItem(INTENDED_ACTION_KEY)).toBeNull();
    expect(localStorage.getItem(INTENDED_ACTION_KEY)).toBeNull();
    expect(consumeIntendedAction()).toBeNull();
  });
});

describe('buildAuthUrl', () => {
  it.each([
    ['login', '/wallet', '/login?next=%2Fwallet&ia=1'],
    ['register', '/market/p/1?tab=reviews&x=a b', '/register?next=%2Fmarket%2Fp%2F1%3Ftab%3Dreviews%26x%3Da%20b&ia=1'],
  ] as const)('%s to %s', (mode, nextPath, url) => {
    expect(buildAuthUrl(mode, { action: 'open', nextPath, sourcePath: '/public' })).toBe(url);
    expect(getIntendedAction()).toMatchObject({ action: 'open', nextPath, sourcePath: '/public' });
  });
});
