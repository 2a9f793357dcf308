// Session restoration when a native app starts: the stored access token is
// confirmed with the service, and a missing refresh token is re-created
// through "/auth/native-session". The web and iOS start ready at once.
import { apiClient, type ApiEnvelope, type HttpClient } from '../http';
import { detectRuntime, type RuntimeKind } from '../runtime';
import { useAuthStore, type User } from './authStore';
import { hostServices, type HostLogLevel, type HostServices } from './hostServices';

export function needsSessionRestoration(runtime: RuntimeKind): boolean {
  return runtime === 'desktop' || runtime === 'mobile-android';
}

export interface RestorationDeps {
  runtime: RuntimeKind;
  http: Pick<HttpClient, 'get' | 'post'>;
  host: Pick<HostServices, 'tokens' | 'biometrics'>;
  log(message: string, level: HostLogLevel): void;
}

export interface RestorationOutcome {
  /** Android only: the app must be unlocked with biometrics before use. */
  biometricLockRequired: boolean;
}

function reason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function seedRefreshSession(deps: RestorationDeps): Promise<void> {
  try {
    const response =
      await deps.http.post<ApiEnvelope<{ token?: string; refreshToken?: string } | null>>('/auth/native-session');
    const seeded = response.data?.data;
    if (seeded?.refreshToken) await deps.host.tokens.setRefreshToken(seeded.refreshToken);
    if (seeded?.token) useAuthStore.getState().setToken(seeded.token);
  } catch (error) {
    // Only the text: the failure's request would carry the token.
    console.warn('[App] Failed to seed native refresh session:', reason(error));
    deps.log(`auth_bootstrap:seed_refresh_failed:${reason(error)}`, 'WARN');
  }
}

async function biometricLockRequired(deps: RestorationDeps): Promise<boolean> {
  const biometrics = deps.host.biometrics;
  if (deps.runtime !== 'mobile-android' || !biometrics) return false;
  const local = await biometrics.isEnabled();
  let remote = false;
  try {
    const response = await deps.http.get<ApiEnvelope<{ biometricEnabled?: boolean } | null>>('/auth/mobile-security');
    remote = response.data?.data?.biometricEnabled === true;
  } catch {
    // The service's copy is a hint; the local flag still decides.
  }
  if (remote && !local) await biometrics.setEnabled(true);
  return local || remote;
}

/** Restores the session; never rejects. */
export async function runSessionRestoration(deps: RestorationDeps): Promise<RestorationOutcome> {
  const outcome: RestorationOutcome = { biometricLockRequired: false };
  if (!needsSessionRestoration(deps.runtime)) return outcome;
  deps.log(`auth_bootstrap:start:${deps.runtime}`, 'DEBUG');
  try {
    const token = await deps.host.tokens.getAccessToken();
    if (!token) {
      deps.log('auth_bootstrap:no_stored_token', 'INFO');
      return outcome;
    }
    const auth = useAuthStore.getState();
    auth.setToken(token);
    // An expired token is refreshed by the HTTP client; a failed refresh signs out there.
    const me = await deps.http.get<ApiEnvelope<User | null>>('/auth/me');
    const user = me.data?.data;
    if (!user) throw new Error('Auth bootstrap failed: /auth/me returned empty payload');
    auth.setUser(user);
    deps.log(`auth_bootstrap:restored:user=${user.id || 'unknown'}`, 'INFO');

    if (!(await deps.host.tokens.getRefreshToken())) await seedRefreshSession(deps);
    outcome.biometricLockRequired = await biometricLockRequired(deps);
  } catch (error) {
    console.error('[App] Native session bootstrap failed:', reason(error));
    deps.log(`auth_bootstrap:failed:${reason(error)}`, 'ERROR');
  }
  return outcome;
}

let pageRestoration: Promise<RestorationOutcome> | null = null;

/**
 * Restores the page's session once per page load (later calls share the
 * first one's promise); call it at start-up before rendering the routes.
 */
export function restoreSession(): Promise<RestorationOutcome> {
  pageRestoration ??= runSessionRestoration({
    runtime: detectRuntime(),
    http: apiClient,
    host: hostServices,
    log: (message, level) => void hostServices.log(message, level),
  });
  return pageRestoration;
}
