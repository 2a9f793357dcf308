// What the settings screen's render tests share: the English texts, the toasts shown during a
// test, and quiet console output; everything is put back after each test.
import { afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { resetToasts, subscribeToasts, type Toast } from '../../toast';
import { applyLanguage } from '../settingsStore';
import { ensureSettingsTexts } from '../settingsTexts';

export type ShownToast = Pick<Toast, 'type' | 'message'>;

/** Installs the suite's hooks; answers the toasts shown so far in the running test. */
export function settingsScreenFixture(): { toasts(): ShownToast[] } {
  let shown: ShownToast[] = [];
  let unsubscribe: () => void = () => undefined;

  beforeAll(async () => {
    await applyLanguage('en');
    await ensureSettingsTexts('en');
  });

  beforeEach(() => {
    resetToasts();
    unsubscribe = subscribeToasts((list) => {
      shown = list.map(({ type, message }) => ({ type, message }));
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
  });

  afterEach(() => {
    cleanup();
    unsubscribe();
    vi.restoreAllMocks();
  });

  return { toasts: () => shown };
}
