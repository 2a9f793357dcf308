import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RuntimeKind } from '../runtime';
import { useAuthStore } from './authStore';
import { hostServices, type BiometricUnlock, type HostServices, type NativeTokenStore } from './hostServices';
import { runSessionRestoration, type RestorationDeps } from './restoreSession';

const user = { id: 'u1', email: 'ann@example.org', username: 'ann', role: 'user', bio: 'kept whole' };
const ok = (data: unknown) => Promise.resolve({ data: { success: true, data } });

function memoryTokens(
  access: string | null,
  refresh: string | null,
): NativeTokenStore & { access: string | null; refresh: string | null } {
  const store = {
    access,
    refresh,
    getAccessToken: async () => store.access,
    setAccessToken: async (token: string | null) => void (store.access = token),
    getRefreshToken: async () => store.refresh,
    setRefreshToken: async (token: string | null) => void (store.refresh = token),
    clearTokens: async () => void ((store.access = null), (store.refresh = null)),
  };
  return store;
}

function setup(
  runtime: RuntimeKind,
  access: string | null,
  refresh: string | null,
  biometrics: BiometricUnlock | null = null,
) {
  const tokens = memoryTokens(access, refresh);
  hostServices.tokens = tokens;
  const http = {
    get: vi.fn((path: string) => (path === '/auth/me' ? ok(user) : ok({ biometricEnabled: false }))),
    post: vi.fn(() => ok({ token: 'seeded-access', refreshToken: 'seeded-refresh' })),
  };
  const log = vi.fn();
  const deps = { runtime, http, host: { tokens, biometrics }, log } as unknown as RestorationDeps;
  return { deps, tokens, http, log, logged: () => log.mock.calls.map(([message, level]) => `${level} ${message}`) };
}

const original: HostServices = { ...hostServices };
let consoleSpies: ReturnType<typeof vi.spyOn>[] = [];

beforeEach(() => {
  useAuthStore.getState().reset();
  consoleSpies = (['log', 'info', 'warn', 'error'] as const).map((method) =>
    vi.spyOn(console, method).mockImplementation(() => undefined),
  );
});

afterEach(() => {
  Object.assign(hostServices, original);
  consoleSpies.forEach((spy) => spy.mockRestore());
});

describe('session restoration', () => {
  it.each(['web', 'mobile-ios'] as const)('does nothing on %s', async (runtime) => {
    const { deps, http, log } = setup(runtime, 'stored', 'refresh');
    await runSessionRestoration(deps);
    expect(log).not.toHaveBeenCalled();
    expect(http.get).not.toHaveBeenCalled();
  });

  it('finishes at once without a stored token', async () => {
    const { deps, http, logged } = setup('desktop', null, null);
    await runSessionRestoration(deps);
    expect(logged()).toEqual(['DEBUG auth_bootstrap:start:desktop', 'INFO auth_bootstrap:no_stored_token']);
    expect(http.get).not.toHaveBeenCalled();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  });

  it('confirms the stored token with the service', async () => {
    const { deps, http, logged } = setup('desktop', 'stored', 'refresh');
    await runSessionRestoration(deps);
    expect(useAuthStore.getState()).toMatchObject({ token: 'stored', user, isAuthenticated: true });
    expect(http.post).not.toHaveBeenCalled();
    expect(logged()).toContain('INFO auth_bootstrap:restored:user=u1');
  });

  it('seeds a missing refresh token through "/auth/native-session" once', async () => {
    const { deps, http, tokens } = setup('desktop', 'stored', null);
    await runSessionRestoration(deps);
    expect(http.post.mock.calls).toEqual([['/auth/native-session']]);
    expect(tokens.refresh).toBe('seeded-refresh');
    expect(tokens.access).toBe('seeded-access');
    expect(useAuthStore.getState().token).toBe('seeded-access');
  });

  it('keeps the restored session when seeding fails', async () => {
    const { deps, http, logged } = setup('desktop', 'stored', null);
    http.post.mockImplementation(() => Promise.reject(new Error('Network Error')));
    await runSessionRestoration(deps);
    expect(useAuthStore.getState()).toMatchObject({ token: 'stored', isAuthenticated: true });
    expect(logged()).toContain('WARN auth_bootstrap:seed_refresh_failed:Network Error');
    expect(console.warn).toHaveBeenCalledWith('[App] Failed to seed native refresh session:', 'Network Error');
  });

  it.each([
    ['an empty answer', () => ok(null), 'Auth bootstrap failed: /auth/me returned empty payload'],
    [
      'a failing request',
      () => Promise.reject(new Error('Request failed with status code 500')),
      'Request failed with status code 500',
    ],
  ])('logs %s and finishes without a user', async (_name, me, message) => {
    const { deps, http, logged } = setup('desktop', 'stored', 'refresh');
    http.get.mockImplementation(me);
    await expect(runSessionRestoration(deps)).resolves.toEqual({ biometricLockRequired: false });
    expect(logged()).toContain(`ERROR auth_bootstrap:failed:${message}`);
    expect(useAuthStore.getState().user).toBeNull();
  });

  it.each([
    ['local flag on', true, false, true],
    ['service flag on', false, true, true],
    ['both off', false, false, false],
  ])('on Android requires biometric unlock: %s', async (_name, local, remote, required) => {
    const biometrics = {
      isAvailable: vi.fn(async () => true),
      verify: vi.fn(async () => true),
      isEnabled: vi.fn(async () => local),
      setEnabled: vi.fn(async () => undefined),
    };
    const { deps, http } = setup('mobile-android', 'stored', 'refresh', biometrics);
    http.get.mockImplementation((path: string) => (path === '/auth/me' ? ok(user) : ok({ biometricEnabled: remote })));
    await expect(runSessionRestoration(deps)).resolves.toEqual({ biometricLockRequired: required });
    expect(biometrics.setEnabled.mock.calls).toEqual(remote && !local ? [[true]] : []);
  });

  it('never writes a token to the console', async () => {
    const { deps } = setup('desktop', 'stored-secret', null);
    deps.http.post = vi.fn(() => Promise.reject(new Error('Network Error')));
    await runSessionRestoration(deps);
    const printed = JSON.stringify(consoleSpies.flatMap((spy) => spy.mock.calls));
    expect(printed).toContain('[Auth Store] setToken called with:');
    expect(printed).not.toContain('stored-secret');
  });
});
