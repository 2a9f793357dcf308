// Hands the shell the settings screen. The screen's module and its texts are
// fetched together on first use, so the first page carries neither.
import { SCREEN_IDS } from '../shell/routeTable';
import { registerScreens } from '../shell/screenRegistry';
import { ensureSettingsTexts } from './settingsTexts';

export function registerSettings(): void {
  registerScreens({
    [SCREEN_IDS.settings]: () =>
      Promise.all([import('./screen/SettingsPage'), ensureSettingsTexts()]).then(([module]) => module.SettingsPage),
  });
}
