import { afterEach, describe, expect, it, vi } from 'vitest';
import { isCancelled, isUnanswered } from './envelope';
import { createHttpClient, HttpError, type HttpClient, type HttpRequest } from './httpClient';

const BASE = 'http://api.test/api';

/** A fetch answering every request with `answer`. */
function fakeFetch(answer: (init: RequestInit) => Response | Promise<Response> = () => new Response('{}')) {
  return vi.fn(async (_input: RequestInfo | URL, init: RequestInit = {}) => answer(init));
}

function setup(answer?: (init: RequestInit) => Response | Promise<Response>) {
  const fetch = fakeFetch(answer);
  const http = createHttpClient({ baseUrl: BASE, fetch });
  /** What the client handed to fetch. */
  const sent = () => {
    const [input, init = {}] = fetch.mock.calls[0];
    return { url: String(input), ...init, headers: new Headers(init.headers) };
  };
  return { http, fetch, sent };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('request URL', () => {
  it.each<[string, string, HttpRequest['params'], string]>([
    ['joins the base and a path', '/chats', undefined, `${BASE}/chats`],
    ['joins without doubling slashes', 'chats/c1', {}, `${BASE}/chats/c1`],
    [
      'leaves out undefined and null parameters',
      '/users',
      { limit: 50, offset: 0, search: undefined, after: null },
      `${BASE}/users?limit=50&offset=0`,
    ],
    [
      'encodes names and values',
      '/users',
      { search: 'a b&c=d/é', 'x y': true },
      `${BASE}/users?search=a+b%26c%3Dd%2F%C3%A9&x+y=true`,
    ],
    ['appends to an existing query', '/groups?privacy=open', { page: 2 }, `${BASE}/groups?privacy=open&page=2`],
    ['drops a fragment', '/chats#top', { page: 2 }, `${BASE}/chats?page=2`],
    ['keeps an absolute URL', 'https://other.test/x', { a: 1 }, 'https://other.test/x?a=1'],
  ])('%s', async (_name, url, params, expected) => {
    const { http, sent } = setup();
    await http.get(url, { params });
    expect(sent().url).toBe(expected);
  });
});

describe('request body', () => {
  const form = new FormData();
  form.append('file', new Blob(['x'], { type: 'image/png' }), 'a.png');
  const query = new URLSearchParams({ a: '1' });
  const blob = new Blob(['raw'], { type: 'text/plain' });

  it.each<[string, (http: HttpClient) => Promise<unknown>, string, unknown, string | null]>([
    [
      'JSON for an object',
      (http) => http.post('/m', { content: 'hi' }),
      'POST',
      '{"content":"hi"}',
      'application/json',
    ],
    ['JSON for an array', (http) => http.put('/m', [1, 2]), 'PUT', '[1,2]', 'application/json'],
    [
      'FormData as it is, without the caller’s multipart type',
      (http) => http.post('/upload', form, { headers: { 'Content-Type': 'multipart/form-data' } }),
      'POST',
      form,
      null,
    ],
    ['URLSearchParams as they are', (http) => http.patch('/m', query), 'PATCH', query, null],
    ['a Blob as it is', (http) => http.post('/m', blob), 'POST', blob, null],
    ['nothing for a GET', (http) => http.get('/m'), 'GET', undefined, null],
    ['nothing for a DELETE', (http) => http.delete('/m'), 'DELETE', undefined, null],
    ['nothing for a POST without a body', (http) => http.post('/m'), 'POST', undefined, null],
  ])('%s', async (_name, send, method, body, contentType) => {
    const { http, sent } = setup();
    await send(http);
    const request = sent();
    expect(request.method).toBe(method);
    expect(request.body).toBe(body);
    expect(request.headers.get('Content-Type')).toBe(contentType);
    expect(request.credentials).toBe('include');
  });

  it('keeps the caller’s headers', async () => {
    const { http, sent } = setup();
    await http.post('/m', { a: 1 }, { headers: { 'Idempotency-Key': 'k1' } });
    expect(sent().headers.get('Idempotency-Key')).toBe('k1');
  });

  it('uses the page’s fetch as it is at the time of the request', async () => {
    const http = createHttpClient({ baseUrl: BASE });
    const fetch = fakeFetch(() => new Response('{"ok":true}'));
    vi.stubGlobal('fetch', fetch);
    await expect(http.get('/m')).resolves.toMatchObject({ status: 200, data: { ok: true } });
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});

describe('answers', () => {
  it.each<[string, () => Response, unknown]>([
    ['JSON, parsed', () => new Response('{"success":true,"data":[1]}', { status: 200 }), { success: true, data: [1] }],
    ['text that is no JSON, as it is', () => new Response('<html>ok</html>', { status: 200 }), '<html>ok</html>'],
    ['an empty body, as an empty text', () => new Response('', { status: 200 }), ''],
    ['no content, as an empty text', () => new Response(null, { status: 204 }), ''],
  ])('%s', async (_name, answer, data) => {
    const { http } = setup(answer);
    const response = await http.get('/m');
    expect(response.data).toEqual(data);
  });

  it('answers the status and headers', async () => {
    const { http } = setup(() => new Response('{}', { status: 201, headers: { 'X-Request-Id': 'r1' } }));
    const response = await http.post('/m', {});
    expect(response.status).toBe(201);
    expect(response.headers.get('X-Request-Id')).toBe('r1');
  });
});

describe('failures', () => {
  it.each([
    [404, '{"success":false,"error":"No such chat"}', { success: false, error: 'No such chat' }],
    [502, '<html>Bad gateway</html>', '<html>Bad gateway</html>'],
  ])('a %i answer rejects with the answer', async (status, text, data) => {
    const { http } = setup(() => new Response(text, { status, headers: { 'X-Request-Id': 'r1' } }));
    const failure = await http.get('/chats/c1', { params: { full: 1 } }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(HttpError);
    expect(failure).toMatchObject({
      code: 'ERR_BAD_RESPONSE',
      message: `Request failed with status code ${status}`,
      response: { status, data },
      request: { method: 'GET', url: '/chats/c1', params: { full: 1 } },
    });
    expect((failure as HttpError).response?.headers.get('X-Request-Id')).toBe('r1');
    expect([isUnanswered(failure), isCancelled(failure)]).toEqual([false, false]);
  });

  /** A fetch that fails the way the browser's does once the request's signal aborts, and otherwise never answers. */
  const abortable = (init: RequestInit) =>
    new Promise<Response>((_resolve, reject) => {
      init.signal?.addEventListener('abort', () => reject(init.signal?.reason));
    });

  it.each<
    [
      string,
      (init: RequestInit) => Promise<Response>,
      (controller: AbortController) => void,
      string,
      string,
      boolean,
      boolean,
    ]
  >([
    [
      'no answer',
      () => Promise.reject(new TypeError('Failed to fetch')),
      () => undefined,
      'ERR_NETWORK',
      'Network Error',
      true,
      false,
    ],
    ['an abort', abortable, (controller) => controller.abort(), 'ERR_CANCELED', 'canceled', false, true],
    [
      'a time-out',
      abortable,
      (controller) => controller.abort(new DOMException('signal timed out', 'TimeoutError')),
      'ETIMEDOUT',
      'timeout exceeded',
      true,
      false,
    ],
  ])('%s', async (_name, answer, abort, code, message, unanswered, cancelled) => {
    const { http } = setup(answer);
    const controller = new AbortController();
    const pending = http.get('/m', { signal: controller.signal }).catch((error: unknown) => error);
    abort(controller);
    const failure = await pending;
    expect(failure).toBeInstanceOf(HttpError);
    expect(failure).toMatchObject({ code, message, response: undefined, request: { url: '/m' } });
    expect([isUnanswered(failure), isCancelled(failure)]).toEqual([unanswered, cancelled]);
  });
});
