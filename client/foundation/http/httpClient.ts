// A small HTTP client on `fetch`: query parameters, JSON bodies, answers
// parsed as JSON when they are JSON, and one error type for every failure
// (answered with a non-2xx status, unanswered, cancelled or timed out).

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

/** Query parameters; `undefined` and `null` ones are left out. */
export type QueryParams = Record<string, string | number | boolean | null | undefined>;

export interface HttpRequestOptions {
  params?: QueryParams;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

export interface HttpRequest extends HttpRequestOptions {
  method: HttpMethod;
  /** Relative to the client's base URL, or absolute. */
  url: string;
  /**
   * `FormData`, `Blob` and `URLSearchParams` go as they are (the browser
   * sets their content type); anything else goes as JSON.
   */
  body?: unknown;
}

export interface HttpResponse<T = unknown> {
  status: number;
  /** The answer parsed as JSON, else its text ('' when empty). */
  data: T;
  headers: Headers;
}

/**
 * ERR_BAD_RESPONSE: answered with a non-2xx status; ERR_NETWORK: no answer;
 * ERR_CANCELED: aborted through the request's signal; ETIMEDOUT: aborted
 * with a "TimeoutError" reason (as `AbortSignal.timeout` does).
 */
export type HttpErrorCode = 'ERR_BAD_RESPONSE' | 'ERR_NETWORK' | 'ERR_CANCELED' | 'ETIMEDOUT';

const FAILURE_TEXTS: Record<Exclude<HttpErrorCode, 'ERR_BAD_RESPONSE'>, string> = {
  ERR_NETWORK: 'Network Error',
  ERR_CANCELED: 'canceled',
  ETIMEDOUT: 'timeout exceeded',
};

/** A failed request; `response` is there when the service answered. */
export class HttpError<T = unknown> extends Error {
  constructor(
    readonly code: HttpErrorCode,
    readonly request: HttpRequest,
    readonly response?: HttpResponse<T>,
    options?: ErrorOptions,
  ) {
    super(
      code === 'ERR_BAD_RESPONSE' ? `Request failed with status code ${response?.status}` : FAILURE_TEXTS[code],
      options,
    );
    this.name = 'HttpError';
  }
}

export function isHttpError(error: unknown): error is HttpError {
  return error instanceof HttpError;
}

export interface HttpClient {
  request<T = unknown>(request: HttpRequest): Promise<HttpResponse<T>>;
  get<T = unknown>(url: string, options?: HttpRequestOptions): Promise<HttpResponse<T>>;
  delete<T = unknown>(url: string, options?: HttpRequestOptions): Promise<HttpResponse<T>>;
  post<T = unknown>(url: string, body?: unknown, options?: HttpRequestOptions): Promise<HttpResponse<T>>;
  put<T = unknown>(url: string, body?: unknown, options?: HttpRequestOptions): Promise<HttpResponse<T>>;
  patch<T = unknown>(url: string, body?: unknown, options?: HttpRequestOptions): Promise<HttpResponse<T>>;
}

export type RequestSender = <T>(request: HttpRequest) => Promise<HttpResponse<T>>;

/** The method shorthands over one `send`. */
export function httpMethods(send: RequestSender): HttpClient {
  return {
    request: send,
    get: (url, options) => send({ ...options, method: 'GET', url }),
    delete: (url, options) => send({ ...options, method: 'DELETE', url }),
    post: (url, body, options) => send({ ...options, method: 'POST', url, body }),
    put: (url, body, options) => send({ ...options, method: 'PUT', url, body }),
    patch: (url, body, options) => send({ ...options, method: 'PATCH', url, body }),
  };
}

export interface HttpClientOptions {
  /** Prefixed to relative request URLs. */
  baseUrl?: string;
  /** The transport; by default `globalThis.fetch`, looked up at each request. */
  fetch?: typeof fetch;
}

const ABSOLUTE_URL = /^([a-z][a-z\d+\-.]*:)?\/\//i;

/** The full URL of a request: the base joined to a relative URL, the fragment dropped, the params appended. */
function requestUrl(baseUrl: string, url: string, params?: QueryParams): string {
  let full = baseUrl && !ABSOLUTE_URL.test(url) ? `${baseUrl.replace(/\/+$/, '')}/${url.replace(/^\/+/, '')}` : url;
  const hash = full.indexOf('#');
  if (hash !== -1) full = full.slice(0, hash);
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(params ?? {})) {
    if (value !== undefined && value !== null) query.append(name, String(value));
  }
  const serialized = query.toString();
  if (!serialized) return full;
  return `${full}${full.includes('?') ? '&' : '?'}${serialized}`;
}

function isRawBody(body: unknown): body is FormData | Blob | URLSearchParams {
  return body instanceof FormData || body instanceof Blob || body instanceof URLSearchParams;
}

function parseAnswer(text: string): unknown {
  if (text === '') return '';
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function isTimeout(reason: unknown): boolean {
  return typeof reason === 'object' && reason !== null && (reason as { name?: unknown }).name === 'TimeoutError';
}

export function createHttpClient(options: HttpClientOptions = {}): HttpClient {
  const baseUrl = options.baseUrl ?? '';
  const transport: typeof fetch = options.fetch ?? ((input, init) => globalThis.fetch(input, init));

  async function send<T>(request: HttpRequest): Promise<HttpResponse<T>> {
    const headers = new Headers(request.headers);
    if (!headers.has('Accept')) headers.set('Accept', 'application/json, text/plain, */*');
    let body: BodyInit | undefined;
    if (isRawBody(request.body)) {
      // A multipart content type needs the boundary only the browser knows.
      if (request.body instanceof FormData) headers.delete('Content-Type');
      body = request.body;
    } else if (request.body !== undefined) {
      if (!headers.has('Content-Type')) headers.set('Content-Type', 'application/json');
      body = JSON.stringify(request.body);
    }

    let status: number;
    let responseHeaders: Headers;
    let text: string;
    try {
      const answer = await transport(requestUrl(baseUrl, request.url, request.params), {
        method: request.method,
        headers,
        body,
        credentials: 'include',
        signal: request.signal,
      });
      status = answer.status;
      responseHeaders = answer.headers;
      text = await answer.text();
    } catch (cause) {
      const signal = request.signal;
      const code = signal?.aborted ? (isTimeout(signal.reason) ? 'ETIMEDOUT' : 'ERR_CANCELED') : 'ERR_NETWORK';
      throw new HttpError<T>(code, request, undefined, { cause });
    }

    const response: HttpResponse<T> = { status, data: parseAnswer(text) as T, headers: responseHeaders };
    if (status >= 200 && status < 300) return response;
    throw new HttpError<T>('ERR_BAD_RESPONSE', request, response);
  }

  return httpMethods(send);
}
