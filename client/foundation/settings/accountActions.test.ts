import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HttpError, type HttpRequest, type HttpResponse } from '../http';
import { resetToasts, subscribeToasts, type Toast } from '../toast';
import {
  BIOMETRIC_TEXTS,
  accountDisplayName,
  changeBiometricSwitch,
  deleteAccount,
  formatCreatedAt,
  readBiometricSwitch,
  type BiometricSwitchDeps,
  type DeleteAccountDeps,
} from './accountActions';

let toasts: Pick<Toast, 'type' | 'message'>[] = [];
let unsubscribe = () => undefined as void;
beforeEach(() => {
  resetToasts();
  unsubscribe = subscribeToasts((list) => {
    toasts = list.map(({ type, message }) => ({ type, message }));
  });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  unsubscribe();
  vi.restoreAllMocks();
});

const request: HttpRequest = { method: 'DELETE', url: '/auth/me' };
const ok = <T>(data: T): HttpResponse<T> => ({ status: 200, data, headers: new Headers() });
const refused = (status: number, data: unknown) =>
  new HttpError('ERR_BAD_RESPONSE', request, { status, data, headers: new Headers() });

function deleteDeps(answer: () => Promise<HttpResponse<unknown>>, confirmed = true) {
  const deps = {
    http: { delete: vi.fn(answer) },
    confirm: vi.fn(() => confirmed),
    logout: vi.fn(),
    navigate: vi.fn(),
    t: (_key: string, text: string) => text,
  };
  return deps as typeof deps & DeleteAccountDeps;
}

describe('deleteAccount', () => {
  it('sends nothing when the confirmation is refused', async () => {
    const deps = deleteDeps(async () => ok({ success: true }), false);
    expect(await deleteAccount(deps)).toBe('cancelled');
    expect(deps.confirm).toHaveBeenCalledWith(
      'Delete your account now? This signs you out everywhere on this app and cannot be undone.',
    );
    expect(deps.http.delete).not.toHaveBeenCalled();
    expect(deps.logout).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);
  });

  it('signs out and goes to the sign-in screen once the service confirms', async () => {
    const deps = deleteDeps(async () => ok({ success: true, data: { userId: 'u1' } }));
    expect(await deleteAccount(deps)).toBe('deleted');
    expect(deps.http.delete).toHaveBeenCalledWith('/auth/me');
    expect(deps.logout).toHaveBeenCalledTimes(1);
    expect(deps.navigate).toHaveBeenCalledWith('/login');
    expect(toasts).toEqual([{ type: 'success', message: 'Account deleted. You have been signed out.' }]);
  });

  it.each([
    [
      "the service's error text",
      async () => {
        throw refused(409, { success: false, error: 'Wallet balance must be zero', message: 'Other text' });
      },
      'Wallet balance must be zero',
    ],
    [
      'the fallback when the service names no error',
      async () => {
        throw refused(500, { success: false, message: 'Internal' });
      },
      'Failed to delete account. Clear your balance or try again later.',
    ],
    [
      'the fallback without an answer',
      async () => {
        throw new HttpError('ERR_NETWORK', request);
      },
      'Failed to delete account. Clear your balance or try again later.',
    ],
    [
      'the error of a refusal inside a successful answer',
      async () => ok({ success: false, error: 'Held funds must be zero' }),
      'Held funds must be zero',
    ],
  ])('keeps the session and shows %s', async (_, answer, message) => {
    const deps = deleteDeps(answer);
    expect(await deleteAccount(deps)).toBe('failed');
    expect(deps.logout).not.toHaveBeenCalled();
    expect(deps.navigate).not.toHaveBeenCalled();
    expect(toasts).toEqual([{ type: 'error', message }]);
  });
});

describe('accountDisplayName', () => {
  it.each([
    ['the display name', { displayName: 'Ada L.', username: 'ada', email: 'ada@example.org' }, 'Ada L.'],
    ['the user name without a display name', { username: 'ada', email: 'ada@example.org' }, 'ada'],
    ['the user name for a blank display name', { displayName: '  ', username: 'ada', email: 'a@x.org' }, 'ada'],
    ['the e-mail without either', { displayName: '', username: '', email: 'ada@example.org' }, 'ada@example.org'],
  ])('shows %s', (_, user, expected) => {
    expect(accountDisplayName(user)).toBe(expected);
  });
});

describe('formatCreatedAt', () => {
  it.each([
    ['English', '2026-03-05T10:00:00.000Z', 'en-US', 'Mar 5, 2026'],
    ['Russian', '2026-03-05T10:00:00.000Z', 'ru-RU', '5 мар. 2026 г.'],
    ['unparseable', 'yesterday', 'en-US', null],
    ['absent', undefined, 'en-US', null],
  ])('%s', (_, value, locale, expected) => {
    expect(formatCreatedAt(value, locale)).toBe(expected);
  });
});

function biometricDeps(options: { local?: boolean; remote?: unknown; available?: boolean; verified?: boolean }) {
  let local = options.local ?? false;
  const deps = {
    biometrics: {
      isAvailable: vi.fn(async () => options.available ?? true),
      verify: vi.fn(async () => options.verified ?? true),
      isEnabled: vi.fn(async () => local),
      setEnabled: vi.fn(async (enabled: boolean) => {
        local = enabled;
      }),
    },
    http: {
      get: vi.fn(async () => {
        if (options.remote instanceof Error) throw options.remote;
        return ok({ success: true, data: { biometricEnabled: options.remote } });
      }),
      patch: vi.fn(async () => {
        throw new HttpError('ERR_NETWORK', request);
      }),
    },
  };
  return { deps: deps as typeof deps & BiometricSwitchDeps, local: () => local };
}

describe('the biometric switch', () => {
  it.each([
    ['off everywhere', { local: false, remote: false }, false, false],
    ['on locally', { local: true, remote: false }, true, true],
    ['on at the service only, which also sets the local flag', { local: false, remote: true }, true, true],
    ['on locally, service unreachable', { local: true, remote: new Error('offline') }, true, true],
  ])('opens %s', async (_, options, shown, localAfter) => {
    const { deps, local } = biometricDeps(options);
    expect(await readBiometricSwitch(deps)).toBe(shown);
    expect(local()).toBe(localAfter);
  });

  it.each([
    ['without biometric hardware', { available: false }, BIOMETRIC_TEXTS.unavailable],
    ['when verification fails', { verified: false }, BIOMETRIC_TEXTS.notVerified],
  ])('stays off %s', async (_, options, message) => {
    const { deps, local } = biometricDeps(options);
    expect(await changeBiometricSwitch(true, deps)).toBe(false);
    expect(local()).toBe(false);
    expect(deps.http.patch).not.toHaveBeenCalled();
    expect(toasts).toEqual([{ type: 'error', message }]);
  });

  it('turns on after verification, tells the service and ignores its failure', async () => {
    const { deps, local } = biometricDeps({});
    expect(await changeBiometricSwitch(true, deps)).toBe(true);
    expect(local()).toBe(true);
    expect(deps.http.patch).toHaveBeenCalledWith('/auth/mobile-security', { biometricEnabled: true });
    expect(toasts).toEqual([{ type: 'success', message: 'Вход по биометрии включен' }]);
  });

  it('turns off without asking for verification', async () => {
    const { deps, local } = biometricDeps({ local: true });
    expect(await changeBiometricSwitch(false, deps)).toBe(false);
    expect(deps.biometrics.verify).not.toHaveBeenCalled();
    expect(local()).toBe(false);
    expect(deps.http.patch).toHaveBeenCalledWith('/auth/mobile-security', { biometricEnabled: false });
    expect(toasts).toEqual([{ type: 'success', message: 'Вход по биометрии отключен' }]);
  });
});
