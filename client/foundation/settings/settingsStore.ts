// Device preferences. Read synchronously from Web Storage when this module
// loads, before the first screen renders; language and theme are applied as
// soon as the stored value has been restored and again on every change.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { guardedLocalStorage } from './guardedLocalStorage';
import { isAppLanguage, switchLanguage, type AppLanguage } from '../i18n';

export const SETTINGS_STORAGE_KEY = 'settings-storage';

export type Theme = 'light' | 'dark';

export interface SettingsState {
  language: AppLanguage;
  theme: Theme;
  autoAcceptFiles: boolean;
  seedOnMobileWifiOnly: boolean;
  seedOnMobileChargingOnly: boolean;
  zeltaNodeMode: string;
}

export interface SettingsActions {
  setLanguage: (language: AppLanguage) => void;
  setTheme: (theme: Theme) => void;
  setAutoAcceptFiles: (value: boolean) => void;
  setSeedOnMobileWifiOnly: (value: boolean) => void;
  setSeedOnMobileChargingOnly: (value: boolean) => void;
  setZeltaNodeMode: (mode: string) => void;
  reset: () => void;
}

export type SettingsStore = SettingsState & SettingsActions;

export const initialSettings: SettingsState = {
  language: 'ru',
  theme: 'light',
  autoAcceptFiles: true,
  seedOnMobileWifiOnly: false,
  seedOnMobileChargingOnly: false,
  zeltaNodeMode: 'disabled',
};

export function applyTheme(theme: Theme): void {
  document.documentElement.classList.toggle('dark', theme === 'dark');
}

/** Resolves once the language's texts are on screen. */
export function applyLanguage(language: AppLanguage): Promise<void> {
  return switchLanguage(language);
}

const storage = guardedLocalStorage('SettingsStore', SETTINGS_STORAGE_KEY);

export const useSettingsStore = create<SettingsStore>()(
  persist(
    (set) => ({
      ...initialSettings,
      setLanguage: (language) => {
        void applyLanguage(language);
        set({ language });
      },
      setTheme: (theme) => {
        applyTheme(theme);
        set({ theme });
      },
      setAutoAcceptFiles: (autoAcceptFiles) => set({ autoAcceptFiles }),
      setSeedOnMobileWifiOnly: (seedOnMobileWifiOnly) => set({ seedOnMobileWifiOnly }),
      setSeedOnMobileChargingOnly: (seedOnMobileChargingOnly) => set({ seedOnMobileChargingOnly }),
      setZeltaNodeMode: (zeltaNodeMode) => set({ zeltaNodeMode }),
      reset: () => {
        void applyLanguage(initialSettings.language);
        applyTheme(initialSettings.theme);
        set(initialSettings);
      },
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => storage),
      partialize: ({
        language,
        theme,
        autoAcceptFiles,
        seedOnMobileWifiOnly,
        seedOnMobileChargingOnly,
        zeltaNodeMode,
      }) => ({
        language,
        theme,
        autoAcceptFiles,
        seedOnMobileWifiOnly,
        seedOnMobileChargingOnly,
        zeltaNodeMode,
      }),
      // A stored value from elsewhere may hold anything; keep only known languages and themes.
      merge: (persisted, current) => {
        const stored = (persisted ?? {}) as Partial<SettingsState>;
        return {
          ...current,
          ...stored,
          language: isAppLanguage(stored.language) ? stored.language : current.language,
          theme: stored.theme === 'dark' || stored.theme === 'light' ? stored.theme : current.theme,
        };
      },
      onRehydrateStorage: () => (state) => {
        const restored = state ?? initialSettings;
        void applyLanguage(restored.language);
        applyTheme(restored.theme);
      },
    },
  ),
);
