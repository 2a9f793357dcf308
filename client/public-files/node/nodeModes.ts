// The storage-node (Zelta-NODE) modes the settings offer. Only the desktop
// app acts on them: any mode but "disabled" gives its chat cache archive
// retention. The mode never leaves the device.

export const NODE_MODES = ['disabled', 'archive', 'repair', 'advanced'] as const;

export type NodeMode = (typeof NODE_MODES)[number];

export const NODE_MODE_TEXT_KEYS: Readonly<Record<NodeMode, { title: string; hint: string }>> = {
  disabled: { title: 'settings.zeltaNode.modeDisabled', hint: 'settings.zeltaNode.modeDisabledHint' },
  archive: { title: 'settings.zeltaNode.modeArchive', hint: 'settings.zeltaNode.modeArchiveHint' },
  repair: { title: 'settings.zeltaNode.modeRepair', hint: 'settings.zeltaNode.modeRepairHint' },
  advanced: { title: 'settings.zeltaNode.modeAdvanced', hint: 'settings.zeltaNode.modeAdvancedHint' },
};

export function isNodeMode(value: unknown): value is NodeMode {
  return typeof value === 'string' && (NODE_MODES as readonly string[]).includes(value);
}

/** Whether the mode asks for more than the default cache policy: anything but "disabled". */
export function isNodeModeOn(mode: string): boolean {
  return mode !== 'disabled';
}
