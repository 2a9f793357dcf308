import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const KEY = 'settings-storage';

/** A fresh copy of the store (and of i18n), as a page load would create it. */
async function loadFresh() {
  vi.resetModules();
  const settings = await import('./settingsStore');
  const { i18n } = await import('../i18n');
  await settings.applyLanguage(settings.useSettingsStore.getState().language);
  return { ...settings, i18n };
}

function stored(): unknown {
  return JSON.parse(localStorage.getItem(KEY) ?? 'null');
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.classList.remove('dark');
});

afterEach(() => vi.restoreAllMocks());

describe('SettingsStore start-up', () => {
  it('starts in Russian with the light theme on empty storage, whatever the detector found', async () => {
    localStorage.setItem('i18nextLng', 'en');
    const { useSettingsStore, i18n } = await loadFresh();
    expect(useSettingsStore.getState()).toMatchObject({
      language: 'ru',
      theme: 'light',
      autoAcceptFiles: true,
      seedOnMobileWifiOnly: false,
      seedOnMobileChargingOnly: false,
      zeltaNodeMode: 'disabled',
    });
    expect(i18n.language).toBe('ru');
    expect(i18n.t('nav.wallet')).toBe('Кошелёк');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
  });

  it.each([
    ['English, dark', { language: 'en', theme: 'dark' }, 'en', true, 'Wallet'],
    ['Ukrainian, light', { language: 'ua', theme: 'light' }, 'ua', false, 'Гаманець'],
    ['unknown values fall back', { language: 'de', theme: 'sepia' }, 'ru', false, 'Кошелёк'],
  ])('applies the stored %s before the first screen', async (_, state, language, dark, wallet) => {
    localStorage.setItem(KEY, JSON.stringify({ state, version: 0 }));
    const { useSettingsStore, i18n } = await loadFresh();
    expect(useSettingsStore.getState().language).toBe(language);
    expect(i18n.language).toBe(language);
    expect(i18n.t('nav.wallet')).toBe(wallet);
    expect(document.documentElement.classList.contains('dark')).toBe(dark);
  });

  it('keeps the defaults and warns naming the key when storage cannot be read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    // What a browser does when the user blocks site data: touching the storage throws.
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const { useSettingsStore } = await loadFresh();
    expect(useSettingsStore.getState()).toMatchObject({ language: 'ru', theme: 'light' });
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('"settings-storage"'), expect.any(DOMException));
  });
});

describe('SettingsStore setters', () => {
  it('writes every change at once in the {state, version} form', async () => {
    const { useSettingsStore } = await loadFresh();
    const store = useSettingsStore.getState();
    store.setAutoAcceptFiles(false);
    store.setZeltaNodeMode('archive');
    expect(stored()).toEqual({
      state: {
        language: 'ru',
        theme: 'light',
        autoAcceptFiles: false,
        seedOnMobileWifiOnly: false,
        seedOnMobileChargingOnly: false,
        zeltaNodeMode: 'archive',
      },
      version: 0,
    });
  });

  it('switches the theme class at once and keeps it across a reload', async () => {
    const first = await loadFresh();
    first.useSettingsStore.getState().setTheme('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);

    document.documentElement.classList.remove('dark');
    const second = await loadFresh();
    expect(second.useSettingsStore.getState().theme).toBe('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);

    second.useSettingsStore.getState().setTheme('light');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
  });

  it('switches the interface language and keeps it across a reload', async () => {
    const first = await loadFresh();
    first.useSettingsStore.getState().setLanguage('en');
    await vi.waitFor(() => expect(first.i18n.language).toBe('en'));
    expect(first.i18n.t('nav.wallet')).toBe('Wallet');

    const second = await loadFresh();
    expect(second.i18n.language).toBe('en');
  });

  it('ends on the last language chosen when switches overlap', async () => {
    const { useSettingsStore, i18n, applyLanguage } = await loadFresh();
    useSettingsStore.getState().setLanguage('ua');
    useSettingsStore.getState().setLanguage('en');
    await applyLanguage('en');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(i18n.language).toBe('en');
    expect(useSettingsStore.getState().language).toBe('en');
  });
});
