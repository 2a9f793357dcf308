import { describe, expect, it, vi } from 'vitest';
import { AUTH_MODE_HEADER, createApiClient, type ApiClientOptions } from './apiClient';
import { getErrorMessage } from './envelope';
import { HttpError } from './httpClient';

type Reply = { status: number; data?: unknown };

/** A request as it reached `fetch`; `path` is its URL without the API's "/api" prefix. */
interface Sent {
  url: string;
  path: string;
  method: string;
  headers: Headers;
  body: unknown;
  credentials?: RequestCredentials;
}

type Answer = Reply | ((request: Sent) => Reply | Promise<Reply>);
/** Answers by path, "*" for any other; a path without a route answers 404. */
type Routes = Record<string, Answer>;

const API = 'http://api.test';
const PREFIX = `${API}/api`;

function fakeFetch(routes: Routes) {
  const sent: Sent[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input);
    const request: Sent = {
      url,
      path: url.startsWith(PREFIX) ? url.slice(PREFIX.length) : url,
      method: init.method ?? 'GET',
      headers: new Headers(init.headers),
      body: init.body,
      credentials: init.credentials,
    };
    sent.push(request);
    const answer = routes[request.path] ?? routes['*'] ?? { status: 404, data: { success: false, error: 'Not found' } };
    const { status, data } = typeof answer === 'function' ? await answer(request) : answer;
    return new Response(data === undefined ? null : JSON.stringify(data), { status });
  };
  return { fetch, sent };
}

function setup(routes: Routes, overrides: Partial<ApiClientOptions> = {}) {
  const transport = fakeFetch(routes);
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
    fetch: transport.fetch,
    ...overrides,
  } satisfies ApiClientOptions;
  const client = createApiClient(options);
  const calls = (path: string) => transport.sent.filter((request) => request.path === path);
  return { ...client, options, sent: transport.sent, refreshes: () => calls('/auth/refresh'), calls };
}

const expired = { status: 401, data: { success: false, error: 'Token expired' } };
const refreshed = { status: 200, data: { success: true, data: { token: 'new' } } };
const bearer = (request: Sent) => request.headers.get('Authorization');

describe('session refresh', () => {
  it('shares one refresh among concurrent expired-token failures and repeats each request once', async () => {
    let firstAttempts = 0;
    let releaseRefresh = () => {};
    const allFailed = new Promise<void>((resolve) => (releaseRefresh = resolve));
    const api = setup({
      '/auth/refresh': async () => {
        await allFailed;
        return refreshed;
      },
      '*': (request) => {
        if (bearer(request) === 'Bearer new') return { status: 200, data: { success: true, data: request.path } };
        if (++firstAttempts === 3) releaseRefresh();
        return expired;
      },
    });

    const answers = await Promise.all(['/a', '/b', '/c'].map((path) => api.http.get<{ data: string }>(path)));

    expect(answers.map((answer) => answer.data.data)).toEqual(['/a', '/b', '/c']);
    expect(api.refreshes()).toHaveLength(1);
    expect(api.options.setAccessToken).toHaveBeenCalledTimes(1);
    expect(api.sent.filter((request) => bearer(request) === 'Bearer new').map((request) => request.path)).toEqual([
      '/a',
      '/b',
      '/c',
    ]);
    expect(api.options.signOut).not.toHaveBeenCalled();
  });

  it('repeats the same request: method, parameters, body and headers', async () => {
    const api = setup({
      '/auth/refresh': refreshed,
      '/chats/c1/messages?draft=true': (request) =>
        bearer(request) === 'Bearer new' ? { status: 201, data: { success: true, data: 'm1' } } : expired,
    });

    const answer = await api.http.post(
      '/chats/c1/messages',
      { content: 'hi' },
      { params: { draft: true }, headers: { 'Idempotency-Key': 'k1' } },
    );

    expect(answer).toMatchObject({ status: 201, data: { data: 'm1' } });
    const attempts = api.calls('/chats/c1/messages?draft=true');
    expect(attempts.map((request) => [request.method, request.body, request.headers.get('Idempotency-Key')])).toEqual([
      ['POST', '{"content":"hi"}', 'k1'],
      ['POST', '{"content":"hi"}', 'k1'],
    ]);
    expect(attempts.map(bearer)).toEqual(['Bearer old', 'Bearer new']);
  });

  it.each([
    ['a refused role', { status: 401, data: { success: false, message: 'Forbidden for role' } }],
    ['a forbidden status', { status: 403, data: { success: false, error: 'Session owner only' } }],
    ['a server failure', { status: 500, data: { success: false, error: 'Invalid state' } }],
  ])('passes %s straight to the caller', async (_name, reply) => {
    const api = setup({ '/orders': reply });
    await expect(api.http.get('/orders')).rejects.toMatchObject({
      response: { status: reply.status, data: reply.data },
    });
    expect(api.refreshes()).toHaveLength(0);
    expect(api.options.signOut).not.toHaveBeenCalled();
    expect(api.options.redirect).not.toHaveBeenCalled();
  });

  it('never refreshes a failing refresh path, and signs out', async () => {
    const api = setup({ '*': expired });
    await expect(api.http.post('/auth/refresh', {})).rejects.toMatchObject({ response: { status: 401 } });
    expect(api.calls('/auth/refresh')).toHaveLength(1);
    expect(api.options.setAccessToken).not.toHaveBeenCalled();
    expect(api.options.signOut).toHaveBeenCalledTimes(1);
  });

  it('signs out when the repeated request fails again, without a second refresh', async () => {
    const api = setup({ '/auth/refresh': refreshed, '*': expired });
    await expect(api.http.get('/chats')).rejects.toMatchObject({ response: { status: 401 } });
    expect(api.refreshes()).toHaveLength(1);
    expect(api.calls('/chats')).toHaveLength(2);
    expect(api.options.signOut).toHaveBeenCalledTimes(1);
  });

  it('passes a failure of the repeated request that is not about the session to the caller', async () => {
    const api = setup({
      '/auth/refresh': refreshed,
      '*': (request) =>
        bearer(request) === 'Bearer new' ? { status: 500, data: { success: false, error: 'Invalid state' } } : expired,
    });
    await expect(api.http.get('/chats')).rejects.toMatchObject({ response: { status: 500 } });
    expect(api.calls('/chats')).toHaveLength(2);
    expect(api.options.signOut).not.toHaveBeenCalled();
  });

  it.each([
    ['web: empty body, no mode header', false, {}, null],
    ['native: stored refresh token and mode header', true, { refreshToken: 'stored-refresh' }, 'native-token'],
  ])('posts the refresh around the client (%s)', async (_name, native, body, mode) => {
    const api = setup(
      {
        '/auth/refresh': { status: 200, data: { success: true, data: { token: 'new', refreshToken: 'rotated' } } },
      },
      { isNativeRuntime: () => native },
    );
    await expect(api.refreshAccessToken()).resolves.toBe('new');
    const [refresh] = api.refreshes();
    expect(refresh.method).toBe('POST');
    expect(JSON.parse(refresh.body as string)).toEqual(body);
    expect(refresh.credentials).toBe('include');
    expect(refresh.headers.get('Content-Type')).toBe('application/json');
    expect(refresh.headers.get(AUTH_MODE_HEADER)).toBe(mode);
    expect(bearer(refresh)).toBeNull();
    expect(api.options.tokens.setRefreshToken).toHaveBeenCalledWith('rotated');
  });

  it.each([
    ['the service refuses', { status: 401, data: { success: false, error: 'Invalid session' } }],
    ['the answer has no token', { status: 200, data: { success: true, data: {} } }],
  ])('resolves with null when %s', async (_name, reply) => {
    const api = setup({ '*': reply });
    await expect(api.refreshAccessToken()).resolves.toBeNull();
    expect(api.options.setAccessToken).not.toHaveBeenCalled();
  });
});

describe('forced sign-out', () => {
  const refreshFails: Routes = {
    '/auth/refresh': { status: 401, data: { success: false, error: 'Invalid session' } },
    '*': expired,
  };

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
    ['web with a token', false, 'tok', null, 'Bearer tok'],
    ['native without a token', true, null, 'native-token', null],
  ])('%s', async (_name, native, token, mode, authorization) => {
    const api = setup(
      { '/auth/me': { status: 200, data: { success: true, data: null } } },
      { isNativeRuntime: () => native, getAccessToken: () => token },
    );
    await api.http.get('/auth/me', { headers: { 'X-Trace': 't1' } });
    const [request] = api.sent;
    expect(request.url).toBe(`${API}/api/auth/me`);
    expect(request.credentials).toBe('include');
    expect(request.headers.get(AUTH_MODE_HEADER)).toBe(mode);
    expect(bearer(request)).toBe(authorization);
    expect(request.headers.get('X-Trace')).toBe('t1');
  });
});

describe('getErrorMessage', () => {
  const failure = (data: unknown) =>
    new HttpError('ERR_BAD_RESPONSE', { method: 'GET', url: '/chats' }, { status: 400, data, headers: new Headers() });

  it.each([
    ['message first', failure({ message: 'Chat is closed', error: 'closed' }), 'message-first', 'Chat is closed'],
    ['error first', failure({ message: 'Chat is closed', error: 'closed' }), 'error-first', 'closed'],
    ['error when no message', failure({ error: 'closed' }), 'message-first', 'closed'],
    ['transport text when no body', failure(''), 'message-first', 'Request failed with status code 400'],
    ['plain error', new Error('offline'), 'message-first', 'offline'],
    ['not an error', 'boom', 'message-first', 'Failed to load chats'],
  ] as const)('%s', (_name, error, order, expected) => {
    expect(getErrorMessage(error, 'Failed to load chats', order)).toBe(expected);
  });
});
