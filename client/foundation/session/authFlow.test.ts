import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_URL } from '../config';
import { chooseWorkIntent, submitAuth } from './authFlow';
import { emptyAuthForm } from './authForm';
import { useAuthStore } from './authStore';
import { hostServices, type HostServices } from './hostServices';
import { getIntendedAction, setIntendedAction } from './intendedAction';

const answer = {
  id: 'u1',
  email: 'ann@example.org',
  username: 'ann',
  displayName: 'Ann',
  avatar: null,
  role: 'user',
  bio: 'not kept after sign-in',
  token: 'access-1',
  refreshToken: 'refresh-1',
};

let sent: { url: string; init: RequestInit }[] = [];
let reply: { status: number; data: unknown } = { status: 200, data: { success: true, data: answer } };

/** The page's fetch: every request answers `reply`. */
async function fakeFetch(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  sent.push({ url: String(input), init });
  return new Response(JSON.stringify(reply.data), { status: reply.status });
}

const original: HostServices = { ...hostServices };
const host = {
  log: vi.fn(async () => undefined),
  setRefreshToken: vi.fn(async () => undefined),
};
let analytics: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  sent = [];
  reply = { status: 200, data: { success: true, data: answer } };
  vi.stubGlobal('fetch', fakeFetch);
  hostServices.log = host.log;
  hostServices.tokens = { ...original.tokens, setRefreshToken: host.setRefreshToken };
  host.log.mockClear();
  host.setRefreshToken.mockClear();
  useAuthStore.getState().reset();
  localStorage.clear();
  sessionStorage.clear();
  analytics = vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  Object.assign(hostServices, original);
  analytics.mockRestore();
});

const login = { ...emptyAuthForm, login: 'ann', password: 'secret' };
const registration = {
  ...emptyAuthForm,
  email: 'ann@example.org',
  username: 'ann',
  password: 'secret',
  termsAccepted: true,
};
const events = (name: string) =>
  analytics.mock.calls
    .filter(([prefix, event]) => prefix === '[Analytics:event]' && (event as { event: string }).event === name)
    .map(([, event]) => event);

describe('submitAuth', () => {
  it('starts the session from a sign-in answer', async () => {
    await expect(submitAuth('login', login, null, 'Error')).resolves.toEqual({
      status: 'signedIn',
      destination: '/chats',
    });

    expect(sent.map(({ url, init }) => [init.method, url])).toEqual([['POST', `${API_URL}/api/auth/login`]]);
    expect(JSON.parse(sent[0].init.body as string)).toEqual({ login: 'ann', password: 'secret' });
    const state = useAuthStore.getState();
    expect(state.user).toEqual({
      id: 'u1',
      email: 'ann@example.org',
      username: 'ann',
      displayName: 'Ann',
      avatar: null,
      role: 'user',
    });
    expect(state).toMatchObject({ token: 'access-1', isAuthenticated: true });
    expect(host.setRefreshToken).toHaveBeenCalledWith('refresh-1');
    expect(host.log).toHaveBeenCalledWith('auth_login:success:user=u1', 'INFO');
    expect(events('auth_submit')).toEqual([{ event: 'auth_submit', mode: 'login', hasNext: false }]);
    expect(localStorage.getItem('auth-storage')).not.toContain('access-1');
  });

  it.each([
    ['sign-in, nothing asked', 'login', null, false, { status: 'signedIn', destination: '/chats' }],
    ['sign-in with next', 'login', '/wallet', false, { status: 'signedIn', destination: '/wallet' }],
    ['sign-in with an outside next', 'login', '//elsewhere', false, { status: 'signedIn', destination: '/chats' }],
    ['sign-in with an intended action', 'login', '/wallet', true, { status: 'signedIn', destination: '/market/p/9' }],
    ['registration, nothing asked', 'register', null, false, { status: 'chooseGoal' }],
    ['registration with next', 'register', '/wallet', false, { status: 'signedIn', destination: '/wallet' }],
    [
      'registration with an intended action',
      'register',
      null,
      true,
      { status: 'signedIn', destination: '/market/p/9' },
    ],
  ] as const)('%s', async (_name, mode, next, intended, result) => {
    if (intended) setIntendedAction({ action: 'buy', nextPath: '/market/p/9' });
    const values = mode === 'login' ? login : registration;

    await expect(submitAuth(mode, values, next, 'Error')).resolves.toEqual(result);

    expect(getIntendedAction()).toBeNull();
    const destination = result.status === 'chooseGoal' ? '/intent' : result.destination;
    expect(events('auth_complete')).toEqual([
      { event: 'auth_complete', method: mode, destination, intendedAction: intended ? 'buy' : null },
    ]);
  });

  it.each([
    [
      'error before message',
      { status: 401, data: { success: false, error: 'Invalid credentials', message: 'Nope' } },
      'Invalid credentials',
    ],
    ['message alone', { status: 400, data: { success: false, message: 'Username taken' } }, 'Username taken'],
    [
      'refusal inside a success status',
      { status: 200, data: { success: false, error: 'Account locked' } },
      'Account locked',
    ],
    ['no text at all', { status: 200, data: { success: false } }, 'Something went wrong'],
  ])('fails with the %s, logged to the host', async (_name, failure, message) => {
    reply = failure;
    await expect(submitAuth('register', registration, null, 'Something went wrong')).resolves.toEqual({
      status: 'failed',
      message,
    });
    expect(host.log).toHaveBeenCalledWith(`auth_register:failed:${message}`, 'ERROR');
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  });
});

describe('chooseWorkIntent', () => {
  it.each([
    ['candidate', '/work/resume'],
    ['employer', '/work/jobs/new'],
    ['both', '/work'],
  ] as const)('%s goes to %s', (intent, path) => {
    expect(chooseWorkIntent(intent)).toBe(path);
    expect(localStorage.getItem('work-intent')).toBe(intent);
    expect(events('work_intent_selected')).toEqual([{ event: 'work_intent_selected', intent }]);
  });
});
