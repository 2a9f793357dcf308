// The account panel's actions that talk to the service: account deletion and
// the mobile biometric unlock switch. Their collaborators come in as
// dependencies so the flows can be tested without a page or a service.
import { bodyTexts, isHttpError, type HttpClient } from '../http';
import type { BiometricUnlock } from '../session/hostServices';
import type { User } from '../session';
import { showError, showSuccess } from '../toast';

export type Translate = (key: string, defaultText: string) => string;

/** The profile summary's headline: display name, else user name, else e-mail. */
export function accountDisplayName(user: Pick<User, 'displayName' | 'username' | 'email'>): string {
  return user.displayName?.trim() || user.username?.trim() || user.email?.trim() || '';
}

/** The account's creation date in the interface language's locale, medium style; null when unknown. */
export function formatCreatedAt(value: unknown, locale: string): string | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return null;
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium' }).format(date);
}

export interface DeleteAccountDeps {
  http: Pick<HttpClient, 'delete'>;
  confirm(text: string): boolean;
  /** Local sign-out (the session's `logout`). */
  logout(): void;
  navigate(path: string): void;
  t: Translate;
}

export type DeleteOutcome = 'cancelled' | 'deleted' | 'failed';

/**
 * Confirms, then DELETE "/auth/me". Success: toast, sign-out, "/login".
 * Failure: the service's `error` text, else the fallback, as an error toast.
 */
export async function deleteAccount(deps: DeleteAccountDeps): Promise<DeleteOutcome> {
  const { t } = deps;
  const confirmed = deps.confirm(
    t(
      'settings.account.deleteConfirm',
      'Delete your account now? This signs you out everywhere on this app and cannot be undone.',
    ),
  );
  if (!confirmed) return 'cancelled';
  const fallback = t(
    'settings.account.deleteFailed',
    'Failed to delete account. Clear your balance or try again later.',
  );
  try {
    const response = await deps.http.delete<unknown>('/auth/me');
    const body = response.data as { success?: unknown } | null;
    if (typeof body === 'object' && body !== null && body.success === false) {
      showError(bodyTexts(body).error ?? fallback);
      return 'failed';
    }
  } catch (error) {
    showError((isHttpError(error) ? bodyTexts(error.response?.data).error : null) ?? fallback);
    return 'failed';
  }
  showSuccess(t('settings.account.deleted', 'Account deleted. You have been signed out.'));
  deps.logout();
  deps.navigate('/login');
  return 'deleted';
}

// The biometric texts are fixed in Russian in every language, as the sign-in offer's are.
export const BIOMETRIC_TEXTS = {
  unavailable: 'Биометрия недоступна на этом устройстве',
  notVerified: 'Не удалось подтвердить биометрию',
  enabled: 'Вход по биометрии включен',
  disabled: 'Вход по биометрии отключен',
} as const;

const MOBILE_SECURITY_PATH = '/auth/mobile-security';

export interface BiometricSwitchDeps {
  biometrics: BiometricUnlock;
  http: Pick<HttpClient, 'get' | 'patch'>;
}

/**
 * The switch's state on opening: on when the local flag or the service's
 * setting is on; a service-only "on" also sets the local flag.
 */
export async function readBiometricSwitch(deps: BiometricSwitchDeps): Promise<boolean> {
  const local = await deps.biometrics.isEnabled().catch(() => false);
  let remote = false;
  try {
    const response = await deps.http.get<{ data?: { biometricEnabled?: unknown } | null }>(MOBILE_SECURITY_PATH);
    remote = response.data?.data?.biometricEnabled === true;
  } catch {
    // The service's copy is a hint; the local flag still decides.
  }
  if (remote && !local) await deps.biometrics.setEnabled(true).catch(() => undefined);
  return local || remote;
}

/**
 * Turns biometric unlock on or off; answers the switch's new state. Turning
 * it on needs biometric hardware and a passed verification.
 */
export async function changeBiometricSwitch(enabled: boolean, deps: BiometricSwitchDeps): Promise<boolean> {
  const { biometrics } = deps;
  if (enabled) {
    if (!(await biometrics.isAvailable().catch(() => false))) {
      showError(BIOMETRIC_TEXTS.unavailable);
      return false;
    }
    if (!(await biometrics.verify().catch(() => false))) {
      showError(BIOMETRIC_TEXTS.notVerified);
      return false;
    }
  }
  await biometrics.setEnabled(enabled);
  await deps.http.patch(MOBILE_SECURITY_PATH, { biometricEnabled: enabled }).catch(() => undefined);
  showSuccess(enabled ? BIOMETRIC_TEXTS.enabled : BIOMETRIC_TEXTS.disabled);
  return enabled;
}
