// Panels other subsystems contribute to the settings screen (the notification
// preferences, the storage-node section). The screen draws each tab's panels
// in `order`; a panel's module is fetched when its tab is first shown.
import type { ComponentType } from 'react';

export type SettingsTab = 'overview' | 'experience' | 'notifications' | 'account';

export interface SettingsPanel {
  /** Unique; a later registration under the same id replaces the earlier one. */
  id: string;
  tab: SettingsTab;
  /** Place within the tab, smallest first. */
  order: number;
  load: () => Promise<ComponentType>;
}

const panels = new Map<string, SettingsPanel>();

export function registerSettingsPanel(panel: SettingsPanel): void {
  panels.set(panel.id, panel);
}

/** The panels of a tab, in order. */
export function settingsPanels(tab: SettingsTab): SettingsPanel[] {
  return [...panels.values()].filter((panel) => panel.tab === tab).sort((a, b) => a.order - b.order);
}
