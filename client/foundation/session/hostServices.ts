// What the session, the HTTP client and the toasts need from the host side:
// the protected token storage, the host log and (mobile only) biometric
// unlock. They reach it only through `hostServices`, which tests replace
// piece by piece.
import { Biometrics, logToHost as hostLog, NativeSessionStorage, type HostLogLevel } from '../host';
import { isMobileRuntime } from '../runtime';

export type { HostLogLevel };

/** Protected storage of the session's two tokens; every operation is a no-op (reads null) on the web. */
export interface NativeTokenStore {
  getAccessToken(): Promise<string | null>;
  setAccessToken(token: string | null): Promise<void>;
  getRefreshToken(): Promise<string | null>;
  setRefreshToken(token: string | null): Promise<void>;
  clearTokens(): Promise<void>;
}

/** Biometric unlock of the mobile runtimes. */
export interface BiometricUnlock {
  isAvailable(): Promise<boolean>;
  verify(): Promise<boolean>;
  isEnabled(): Promise<boolean>;
  setEnabled(enabled: boolean): Promise<void>;
}

export interface HostServices {
  tokens: NativeTokenStore;
  /** One line to the host log; silent outside the desktop; never rejects. */
  log(message: string, level?: HostLogLevel): Promise<void>;
  /** Null where the runtime has no biometric unlock (desktop, web). */
  biometrics: BiometricUnlock | null;
}

const BIOMETRIC_REASON = 'Zelta Messenger';

export const hostServices: HostServices = {
  tokens: {
    getAccessToken: () => NativeSessionStorage.getToken(),
    setAccessToken: (token) => NativeSessionStorage.setToken(token),
    getRefreshToken: () => NativeSessionStorage.getRefreshToken(),
    setRefreshToken: (token) => NativeSessionStorage.setRefreshToken(token),
    clearTokens: () => NativeSessionStorage.clearAll(),
  },
  log: hostLog,
  biometrics: isMobileRuntime()
    ? {
        isAvailable: () => Biometrics.isAvailable(),
        verify: () => Biometrics.verify(BIOMETRIC_REASON),
        isEnabled: () => NativeSessionStorage.isBiometricEnabled(),
        setEnabled: (enabled) => NativeSessionStorage.setBiometricEnabled(enabled),
      }
    : null,
};

/** Shorthand for `hostServices.log`. */
export function logToHost(message: string, level?: HostLogLevel): Promise<void> {
  return hostServices.log(message, level);
}
