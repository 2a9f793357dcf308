// The one HTTP client of the client. Every service call goes through
// `apiClient`; it decorates requests, and on a session-related 401 refreshes
// the access token once (shared by every request failing at the same time),
// repeats the request, and otherwise signs out with one redirect per page.
import { API_URL, USE_MOCK_API } from '../config';
import { detectRuntime } from '../runtime';
import { LOGIN_PATH, loginUrlWithNext } from '../session/authRoutes';
import { useAuthStore } from '../session/authStore';
import { hostServices, type NativeTokenStore } from '../session/hostServices';
import { bodyTexts, type ApiEnvelope } from './envelope';
import {
  createHttpClient,
  httpMethods,
  isHttpError,
  type HttpClient,
  type HttpRequest,
  type HttpResponse,
} from './httpClient';

export const AUTH_MODE_HEADER = 'X-Zelta-Auth-Mode';
export const NATIVE_AUTH_MODE = 'native-token';
const REFRESH_PATH = '/auth/refresh';
const SESSION_TERMS = ['unauthorized', 'token', 'expired', 'invalid', 'session'];

/** A 401 whose text names the session or its token. */
export function isSessionFailure(status: number | undefined, body: unknown): boolean {
  if (status !== 401) return false;
  const { message, error } = bodyTexts(body);
  const text = (message ?? error ?? '').toLowerCase();
  return SESSION_TERMS.some((term) => text.includes(term));
}

export interface ApiClientOptions {
  /** The service origin; requests go to it + "/api". */
  apiUrl: string;
  isNativeRuntime(): boolean;
  getAccessToken(): string | null;
  /** Sets (and in native runtimes stores) the session's new access token. */
  setAccessToken(token: string): void;
  signOut(): void;
  tokens: Pick<NativeTokenStore, 'getRefreshToken' | 'setRefreshToken'>;
  currentLocation(): { pathname: string; search: string };
  /** A full page load of `url`. */
  redirect(url: string): void;
  /** Transport override for tests; by default the page's `fetch`. */
  fetch?: typeof fetch;
}

export interface ApiClient {
  http: HttpClient;
  /** A new access token, or null when refreshing failed; concurrent calls share one refresh. */
  refreshAccessToken(): Promise<string | null>;
}

interface RefreshAnswer {
  token?: string;
  refreshToken?: string;
}

export function createApiClient(options: ApiClientOptions): ApiClient {
  let refreshing: Promise<string | null> | null = null;
  let redirected = false;

  const nativeHeaders = (): Record<string, string> =>
    options.isNativeRuntime() ? { [AUTH_MODE_HEADER]: NATIVE_AUTH_MODE } : {};

  const transport = createHttpClient({ baseUrl: `${options.apiUrl}/api`, fetch: options.fetch });

  async function runRefresh(): Promise<string | null> {
    try {
      const refreshToken = options.isNativeRuntime() ? await options.tokens.getRefreshToken() : null;
      // Posted around the client: no decoration, no response handling.
      const response = await transport.post<ApiEnvelope<RefreshAnswer | null>>(
        `${options.apiUrl}/api${REFRESH_PATH}`,
        refreshToken ? { refreshToken } : {},
        { headers: nativeHeaders() },
      );
      const answer = response.data?.data;
      if (answer?.refreshToken) await options.tokens.setRefreshToken(answer.refreshToken);
      if (!answer?.token) return null;
      options.setAccessToken(answer.token);
      return answer.token;
    } catch {
      return null;
    }
  }

  function refreshAccessToken(): Promise<string | null> {
    refreshing ??= runRefresh().finally(() => {
      refreshing = null;
    });
    return refreshing;
  }

  function forceSignOut(): void {
    options.signOut();
    const { pathname, search } = options.currentLocation();
    if (pathname === LOGIN_PATH || redirected) return;
    redirected = true;
    options.redirect(loginUrlWithNext(pathname, search));
  }

  /** The request with the runtime's auth mode and the bearer of `token`, else of the session. */
  function decorated(request: HttpRequest, token = options.getAccessToken()): HttpRequest {
    const headers = { ...request.headers, ...nativeHeaders() };
    if (token) headers.Authorization = `Bearer ${token}`;
    return { ...request, headers };
  }

  async function send<T>(request: HttpRequest): Promise<HttpResponse<T>> {
    try {
      return await transport.request<T>(decorated(request));
    } catch (error) {
      if (!isHttpError(error) || !isSessionFailure(error.response?.status, error.response?.data)) throw error;
      if (!request.url.includes(REFRESH_PATH)) {
        const token = await refreshAccessToken();
        // Repeated once, with the new token; a failure of the repeat is not refreshed again.
        if (token) return sendRepeated<T>(request, token);
      }
      forceSignOut();
      throw error;
    }
  }

  async function sendRepeated<T>(request: HttpRequest, token: string): Promise<HttpResponse<T>> {
    try {
      return await transport.request<T>(decorated(request, token));
    } catch (error) {
      if (isHttpError(error) && isSessionFailure(error.response?.status, error.response?.data)) forceSignOut();
      throw error;
    }
  }

  const http = httpMethods(send);

  return { http, refreshAccessToken };
}

const pageClient = createApiClient({
  apiUrl: API_URL,
  isNativeRuntime: () => detectRuntime() !== 'web',
  getAccessToken: () => useAuthStore.getState().token,
  setAccessToken: (token) => useAuthStore.getState().setToken(token),
  signOut: () => useAuthStore.getState().logout(),
  tokens: {
    getRefreshToken: () => hostServices.tokens.getRefreshToken(),
    setRefreshToken: (token) => hostServices.tokens.setRefreshToken(token),
  },
  currentLocation: () => ({ pathname: window.location.pathname, search: window.location.search }),
  redirect: (url) => window.location.assign(url),
});

/**
 * The HTTP client every store and screen uses; paths are relative to
 * API_URL + "/api". Bodies go as JSON, except `FormData`, `Blob` and
 * `URLSearchParams`, which go as they are.
 */
export const apiClient: HttpClient = pageClient.http;
export const refreshAccessToken: () => Promise<string | null> = pageClient.refreshAccessToken;

// The in-memory imitation of the service is not part of this build: every
// request goes to the real service whatever USE_MOCK_API says.
if (USE_MOCK_API) console.warn('[API Config] USE_MOCK_API is set, but this build has no mock service');
console.info('[API Config] Using REAL API');
