// Mobile only: after signing in, offer to unlock the app with biometrics.
import { apiClient } from '../http';
import { showError, showSuccess } from '../toast';
import { hostServices, type BiometricUnlock } from './hostServices';

const CONFIRM_TEXT = 'Включить вход по отпечатку пальца (биометрии) для этого устройства?';

export interface BiometricOfferDeps {
  biometrics: BiometricUnlock | null;
  confirm(text: string): boolean;
  saveOnService(enabled: boolean): Promise<unknown>;
}

const defaultDeps = (): BiometricOfferDeps => ({
  biometrics: hostServices.biometrics,
  confirm: (text) => window.confirm(text),
  saveOnService: (enabled) => apiClient.patch('/auth/mobile-security', { biometricEnabled: enabled }),
});

/** Skipped when already on, without biometric hardware, or when the user declines. Never rejects. */
export async function offerBiometricUnlock(deps: BiometricOfferDeps = defaultDeps()): Promise<void> {
  const { biometrics } = deps;
  if (!biometrics) return;
  try {
    if (await biometrics.isEnabled()) return;
    if (!(await biometrics.isAvailable())) return;
    if (!deps.confirm(CONFIRM_TEXT)) return;
    if (!(await biometrics.verify())) {
      showError('Не удалось включить биометрию');
      return;
    }
    await biometrics.setEnabled(true);
    await deps.saveOnService(true).catch(() => undefined);
    showSuccess('Вход по биометрии включен');
  } catch {
    showError('Не удалось включить биометрию');
  }
}
