export {
  useSettingsStore,
  initialSettings,
  applyTheme,
  applyLanguage,
  SETTINGS_STORAGE_KEY,
  type SettingsState,
  type SettingsActions,
  type SettingsStore,
  type Theme,
} from './settingsStore';
export { registerSettingsPanel, settingsPanels, type SettingsPanel, type SettingsTab } from './settingsPanels';
export { registerSettings } from './registerSettings';
export { guardedLocalStorage } from './guardedLocalStorage';
