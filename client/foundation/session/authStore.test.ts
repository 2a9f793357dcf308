import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AUTH_STORAGE_KEY, useAuthStore } from './authStore';
import { hostServices, type HostServices } from './hostServices';

const user = { id: 'u1', email: 'ann@example.org', username: 'ann', role: 'user' };
const original: HostServices = { ...hostServices };
const tokens = {
  getAccessToken: vi.fn(async () => null),
  setAccessToken: vi.fn(async () => undefined),
  getRefreshToken: vi.fn(async () => null),
  setRefreshToken: vi.fn(async () => undefined),
  clearTokens: vi.fn(async () => undefined),
};

beforeEach(() => {
  hostServices.tokens = tokens;
  Object.values(tokens).forEach((mock) => mock.mockClear());
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  useAuthStore.getState().reset();
  localStorage.clear();
});

afterEach(() => {
  Object.assign(hostServices, original);
  vi.restoreAllMocks();
});

describe('AuthStore', () => {
  it('persists only the user and the flag under "auth-storage"', () => {
    useAuthStore.getState().setUser(user);
    useAuthStore.getState().setToken('secret-access');
    expect(JSON.parse(localStorage.getItem(AUTH_STORAGE_KEY)!)).toEqual({
      state: { user, isAuthenticated: true },
      version: 0,
    });
    expect(tokens.setAccessToken).toHaveBeenCalledWith('secret-access');
  });

  it.each([
    ['a token', 'tok', true],
    ['null', null, false],
  ])('setToken with %s sets the flag to %s', (_name, token, signedIn) => {
    useAuthStore.getState().setToken(token);
    expect(useAuthStore.getState()).toMatchObject({ token, isAuthenticated: signedIn });
    expect(tokens.setAccessToken).toHaveBeenCalledWith(token);
  });

  it('logout clears the session, both stored tokens and the old "token" item', () => {
    localStorage.setItem('token', 'left-by-an-old-version');
    useAuthStore.getState().setUser(user);
    useAuthStore.getState().setToken('tok');
    useAuthStore.getState().logout();
    expect(useAuthStore.getState()).toMatchObject({ user: null, token: null, isAuthenticated: false });
    expect(localStorage.getItem('token')).toBeNull();
    expect(tokens.clearTokens).toHaveBeenCalledTimes(1);
  });
});
