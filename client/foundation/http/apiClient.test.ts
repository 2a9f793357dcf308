import {
  AxiosError,
  AxiosHeaders,
  type AxiosAdapter,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from 'axios';
import { describe, expect, it, vi } from 'vitest';
import { AUTH_MODE_HEADER, createApiClient, type ApiClientOptions } from './apiClient';
import { getErrorMessage } from './envelope';

type Reply = { status: number; data?: unknown };
type Route = (config: InternalAxiosRequestConfig) => Reply | Promise<Reply>;

const API = 'http://api.test';
const REFRESH_URL = `${API}/api/auth/refresh`;

/** An axios transport answering from `route`; non-2xx answers reject the way axios does. */
function fakeTransport(route: Route) {
  const seen: InternalAxiosRequestConfig[] = [];
  const adapter: AxiosAdapter = async (config) => {
    // A copy: the client rewrites a failed request's headers before repeating it.
    seen.push({ ...config, headers: new AxiosHeaders(config.headers) });
    const { status, data } = await route(config);
    const response: AxiosResponse = { status, data, statusText: '', headers: {}, config };
    if (status >= 200 && status < 300) return response;
    throw new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_REQUEST', config, {}, response);
  };
  return { adapter, seen };
}

function setup(route: Route, overrides: Partial<ApiClientOptions> = {}) {
  const transport = fakeTransport(route);
  let token: string | null = 'old';
  const options = {
    apiUrl: API,
    isNativeRuntime: () => false,
    getAccessToken: () => token,
    setAccessToken: vi.fn((next: string) => {
      token = next;
    }),
    signOut: vi.fn(() => {
      token = null;
    }),
    tokens: { getRefreshToken: vi.fn(async () => 'stored-refresh'), setRefreshToken: vi.fn(async () => undefined) },
    currentLocation: () => ({ pathname: '/chats/thread/abc', search: '?x=1' }),
    redirect: vi.fn(),
    adapter: transport.adapter,
    ...overrides,
  } satisfies ApiClientOptions;
  const client = createApiClient(options);
  const refreshes = () => transport.seen.filter((c) => c.url === REFRESH_URL);
  const calls = (url: string) => transport.seen.filter((c) => c.url === url);
  return { ...client, options, seen: transport.seen, refreshes, calls };
}

const expired = { status: 401, data: { success: false, error: 'Token expired' } };
const refreshed = { status: 200, data: { success: true, data: { token: 'new' } } };
const bearer = (config: InternalAxiosRequestConfig) => config.headers.get('Authorization');

describe('session refresh', () => {
  it('shares one refresh among concurrent expired-token failures and repeats each request once', async () => {
    let firstAttempts = 0;
    let releaseRefresh = () => {};
    const allFailed = new Promise<void>((resolve) => (releaseRefresh = resolve));
    const api = setup(async (config) => {
      if (config.url === REFRESH_URL) {
        await allFailed;
        return refreshed;
      }
      if (bearer(config) === 'Bearer new') return { status: 200, data: { success: true, data: config.url } };
      if (++firstAttempts === 3) releaseRefresh();
      return expired;
    });

    const answers = await Promise.all(['/a', '/b', '/c'].map((path) => api.http.get(path)));

    expect(answers.map((answer) => answer.data.data)).toEqual(['/a', '/b', '/c']);
    expect(api.refreshes()).toHaveLength(1);
    expect(api.options.setAccessToken).toHaveBeenCalledTimes(1);
    expect(api.seen.filter((c) => bearer(c) === 'Bearer new').map((c) => c.url)).toEqual(['/a', '/b', '/c']);
    expect(api.options.signOut).not.toHaveBeenCalled();
  });

  it.each([
    ['a refused role', '/orders', { status: 401, data: { success: false, message: 'Forbidden for role' } }],
    ['a forbidden status', '/orders', { status: 403, data: { success: false, error: 'Session owner only' } }],
    ['a server failure', '/orders', { status: 500, data: { success: false, error: 'Invalid state' } }],
  ])('passes %s straight to the caller', async (_name, path, reply) => {
    const api = setup(() => reply);
    await expect(api.http.get(path)).rejects.toMatchObject({ response: { status: reply.status, data: reply.data } });
    expect(api.refreshes()).toHaveLength(0);
    expect(api.options.signOut).not.toHaveBeenCalled();
    expect(api.options.redirect).not.toHaveBeenCalled();
  });

  it('never refreshes a failing refresh path, and signs out', async () => {
    const api = setup(() => expired);
    await expect(api.http.post('/auth/refresh', {})).rejects.toMatchObject({ response: { status: 401 } });
    expect(api.refreshes()).toHaveLength(0);
    expect(api.calls('/auth/refresh')).toHaveLength(1);
    expect(api.options.signOut).toHaveBeenCalledTimes(1);
  });

  it('signs out when the repeated request fails again, without a second refresh', async () => {
    const api = setup((config) => (config.url === REFRESH_URL ? refreshed : expired));
    await expect(api.http.get('/chats')).rejects.toMatchObject({ response: { status: 401 } });
    expect(api.refreshes()).toHaveLength(1);
    expect(api.calls('/chats')).toHaveLength(2);
    expect(api.options.signOut).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['web: empty body, no mode header', false, {}, undefined],
    ['native: stored refresh token and mode header', true, { refreshToken: 'stored-refresh' }, 'native-token'],
  ])('posts the refresh around the client (%s)', async (_name, native, body, mode) => {
    const api = setup(
      (config) =>
        config.url === REFRESH_URL
          ? { status: 200, data: { success: true, data: { token: 'new', refreshToken: 'rotated' } } }
          : { status: 200, data: { success: true, data: null } },
      { isNativeRuntime: () => native },
    );
    await expect(api.refreshAccessToken()).resolves.toBe('new');
    const [refresh] = api.refreshes();
    expect(JSON.parse(refresh.data as string)).toEqual(body);
    expect(refresh.withCredentials).toBe(true);
    expect(refresh.headers.get(AUTH_MODE_HEADER) ?? undefined).toBe(mode);
    expect(bearer(refresh)).toBeUndefined();
    expect(api.options.tokens.setRefreshToken).toHaveBeenCalledWith('rotated');
  });

  it.each([
    ['the service refuses', { status: 401, data: { success: false, error: 'Invalid session' } }],
    ['the answer has no token', { status: 200, data: { success: true, data: {} } }],
  ])('resolves with null when %s', async (_name, reply) => {
    const api = setup(() => reply);
    await expect(api.refreshAccessToken()).resolves.toBeNull();
    expect(api.options.setAccessToken).not.toHaveBeenCalled();
  });
});

describe('forced sign-out', () => {
  const refreshFails: Route = (config) =>
    config.url === REFRESH_URL ? { status: 401, data: { success: false, error: 'Invalid session' } } : expired;

  it.each([
    ['a thread page', '/chats/thread/abc', '?x=1', ['/login?next=%2Fchats%2Fthread%2Fabc%3Fx%3D1']],
    ['the sign-in page', '/login', '?next=%2Fwallet', []],
  ])('on %s redirects to %j', async (_name, pathname, search, redirects) => {
    const api = setup(refreshFails, { currentLocation: () => ({ pathname, search }) });
    await expect(api.http.get('/chats')).rejects.toMatchObject({ response: { status: 401 } });
    expect(api.options.signOut).toHaveBeenCalledTimes(1);
    expect(vi.mocked(api.options.redirect).mock.calls.map(([url]) => url)).toEqual(redirects);
  });

  it('signs every waiting request out but redirects the page once', async () => {
    const api = setup(refreshFails);
    const outcomes = await Promise.allSettled([api.http.get('/a'), api.http.get('/b'), api.http.get('/c')]);
    expect(outcomes.map((o) => o.status)).toEqual(['rejected', 'rejected', 'rejected']);
    expect(api.refreshes()).toHaveLength(1);
    expect(api.options.signOut).toHaveBeenCalledTimes(3);
    expect(api.options.redirect).toHaveBeenCalledTimes(1);
  });
});

describe('request decoration', () => {
  it.each([
    ['web with a token', false, 'tok', undefined, 'Bearer tok'],
    ['native without a token', true, null, 'native-token', undefined],
  ])('%s', async (_name, native, token, mode, authorization) => {
    const api = setup(() => ({ status: 200, data: { success: true, data: null } }), {
      isNativeRuntime: () => native,
      getAccessToken: () => token,
    });
    await api.http.get('/auth/me');
    const [request] = api.seen;
    expect(request.baseURL).toBe(`${API}/api`);
    expect(request.withCredentials).toBe(true);
    expect(request.headers.get(AUTH_MODE_HEADER) ?? undefined).toBe(mode);
    expect(bearer(request) ?? undefined).toBe(authorization);
  });
});

describe('getErrorMessage', () => {
  const failure = (data: unknown) =>
    new AxiosError(
      'Request failed with status code 400',
      'ERR_BAD_REQUEST',
      undefined,
      {},
      {
        status: 400,
        data,
        statusText: '',
        headers: {},
        config: { headers: {} } as InternalAxiosRequestConfig,
      },
    );

  it.each([
    ['message first', failure({ message: 'Chat is closed', error: 'closed' }), 'message-first', 'Chat is closed'],
    ['error first', failure({ message: 'Chat is closed', error: 'closed' }), 'error-first', 'closed'],
    ['error when no message', failure({ error: 'closed' }), 'message-first', 'closed'],
    ['transport text when no body', failure(undefined), 'message-first', 'Request failed with status code 400'],
    ['plain error', new Error('offline'), 'message-first', 'offline'],
    ['not an error', 'boom', 'message-first', 'Failed to load chats'],
  ] as const)('%s', (_name, error, order, expected) => {
    expect(getErrorMessage(error, 'Failed to load chats', order)).toBe(expected);
  });
});
