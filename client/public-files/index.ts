// The public-files and storage-node subsystem as the rest of the client sees
// it. For now that is the storage-node (Zelta-NODE) section of the settings.
import { detectRuntimeMobileFirst } from '../foundation/runtime';
import { registerSettingsPanel } from '../foundation/settings/settingsPanels';
import { loadLocalChatCache } from '../messaging';
import { ensurePublicFilesTexts } from './publicFilesTexts';

export const ZELTA_NODE_PANEL_ID = 'zelta-node';

/** Hands the settings screen the storage-node panel (tab "experience"). */
export function registerPublicFiles(): void {
  registerSettingsPanel({
    id: ZELTA_NODE_PANEL_ID,
    tab: 'experience',
    order: 30,
    load: () =>
      Promise.all([import('./node/NodeSettingsPanel'), loadLocalChatCache(), ensurePublicFilesTexts()]).then(
        // The cache's retention follows the same runtime reading.
        ([panel, cache]) => panel.bindNodeSettingsPanel(cache, detectRuntimeMobileFirst()),
      ),
  });
}
