// The one HTTP client of the client. Every service call goes through
// `apiClient`; it decorates requests, and on a session-related 401 refreshes
// the access token once (shared by every request failing at the same time),
// repeats the request, and otherwise signs out with one redirect per page.
import axios, { type AxiosAdapter, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios';
import { API_URL, USE_MOCK_API } from '../config';
import { detectRuntime } from '../runtime';
import { LOGIN_PATH, loginUrlWithNext } from '../session/authRoutes';
import { useAuthStore } from '../session/authStore';
import { hostServices, type NativeTokenStore } from '../session/hostServices';
import { bodyTexts, type ApiEnvelope } from './envelope';

declare module 'axios' {
  interface AxiosRequestConfig {
    /** Set on a request repeated after a refresh; it is never refreshed again. */
    zeltaRetried?: boolean;
  }
}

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
  /** Transport override for tests. */
  adapter?: AxiosAdapter;
}

export interface ApiClient {
  http: AxiosInstance;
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

  async function runRefresh(): Promise<string | null> {
    try {
      const refreshToken = options.isNativeRuntime() ? await options.tokens.getRefreshToken() : null;
      // Posted around the client: no decoration, no response handling.
      const response = await axios.post<ApiEnvelope<RefreshAnswer | null>>(
        `${options.apiUrl}/api${REFRESH_PATH}`,
        refreshToken ? { refreshToken } : {},
        {
          withCredentials: true,
          headers: { 'Content-Type': 'application/json', ...nativeHeaders() },
          adapter: options.adapter,
        },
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

  const http = axios.create({
    baseURL: `${options.apiUrl}/api`,
    headers: { 'Content-Type': 'application/json' },
    withCredentials: true,
    // Requests carry a bearer token and the service sets no XSRF cookie, so
    // there is none to look up (in Chromium, looking is an asynchronous
    // cookie-store read that holds every request back by a task or more).
    withXSRFToken: false,
    adapter: options.adapter,
  });

  http.interceptors.request.use((config: InternalAxiosRequestConfig) => {
    for (const [name, value] of Object.entries(nativeHeaders())) config.headers.set(name, value);
    const token = options.getAccessToken();
    if (token) config.headers.set('Authorization', `Bearer ${token}`);
    return config;
  });

  http.interceptors.response.use(undefined, async (error: unknown) => {
    if (!axios.isAxiosError(error) || !isSessionFailure(error.response?.status, error.response?.data)) {
      throw error;
    }
    const config = error.config;
    if (config && !config.zeltaRetried && !(config.url ?? '').includes(REFRESH_PATH)) {
      config.zeltaRetried = true;
      const token = await refreshAccessToken();
      if (token) {
        config.headers.set('Authorization', `Bearer ${token}`);
        return http.request(config);
      }
    }
    forceSignOut();
    throw error;
  });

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
 * API_URL + "/api". Bodies go as JSON; an upload of `FormData` passes its own
 * "Content-Type" ("multipart/form-data"), since axios turns `FormData` into
 * JSON under the JSON content type.
 */
export const apiClient: AxiosInstance = pageClient.http;
export const refreshAccessToken: () => Promise<string | null> = pageClient.refreshAccessToken;

// The in-memory imitation of the service is not part of this build: every
// request goes to the real service whatever USE_MOCK_API says.
if (USE_MOCK_API) console.warn('[API Config] USE_MOCK_API is set, but this build has no mock service');
console.info('[API Config] Using REAL API');
