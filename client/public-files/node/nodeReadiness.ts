// What this device can do as a Zelta-NODE, for the readiness panel. Texts
// are translation keys; the panel resolves them.
import { isNodeModeOn } from './nodeModes';

export interface NodeReadinessInput {
  /** The desktop app, as opposed to a browser tab or the mobile app. */
  desktop: boolean;
  serviceOnline: boolean;
  socketConnected: boolean;
  /** The local chat cache can keep windows here. */
  cacheAvailable: boolean;
  /** The `chat_delta_sync` flag. */
  deltaSync: boolean;
  /** `zeltaNodeMode` as stored. */
  mode: string;
}

export type ReadinessStatus = 'ready' | 'limited' | 'blocked';

export type ReadinessItemId = 'client-recovery' | 'archive-helper' | 'public-mode';

export interface ReadinessItem {
  id: ReadinessItemId;
  titleKey: string;
  status: ReadinessStatus;
  summaryKey: string;
}

export interface NodeReadiness {
  status: ReadinessStatus;
  titleKey: string;
  summaryKey: string;
  mode: string;
  items: ReadinessItem[];
  /** Next steps, in the order they should be taken. */
  hintKeys: string[];
}

export const READINESS_STATUS_KEYS: Readonly<Record<ReadinessStatus, string>> = {
  ready: 'settings.zeltaNode.readiness.status.ready',
  limited: 'settings.zeltaNode.readiness.status.limited',
  blocked: 'settings.zeltaNode.readiness.status.blocked',
};

const OVERALL_KEYS: Readonly<Record<ReadinessStatus, { title: string; summary: string }>> = {
  ready: {
    title: 'settings.zeltaNode.readiness.overall.readyTitle',
    summary: 'settings.zeltaNode.readiness.overall.readySummary',
  },
  limited: {
    title: 'settings.zeltaNode.readiness.overall.limitedTitle',
    summary: 'settings.zeltaNode.readiness.overall.limitedSummary',
  },
  blocked: {
    title: 'settings.zeltaNode.readiness.overall.blockedTitle',
    summary: 'settings.zeltaNode.readiness.overall.blockedSummary',
  },
};

/** Why client recovery is blocked: the first prerequisite that fails. */
function recoveryBlockedKey(input: NodeReadinessInput): string {
  if (!input.serviceOnline) return 'settings.zeltaNode.readiness.clientRecovery.serviceOffline';
  if (!input.socketConnected) return 'settings.zeltaNode.readiness.clientRecovery.socketDisconnected';
  if (!input.cacheAvailable) return 'settings.zeltaNode.readiness.clientRecovery.cacheUnavailable';
  return 'settings.zeltaNode.readiness.clientRecovery.prerequisitesDisabled';
}

function archiveHelperKey(input: NodeReadinessInput, archiveReady: boolean): string {
  if (archiveReady) return 'settings.zeltaNode.readiness.archiveHelper.ready';
  if (!input.desktop) return 'settings.zeltaNode.readiness.archiveHelper.desktopOnly';
  if (!isNodeModeOn(input.mode)) return 'settings.zeltaNode.readiness.archiveHelper.modeOff';
  return 'settings.zeltaNode.readiness.archiveHelper.needsPrerequisites';
}

/**
 * The readiness snapshot. Client recovery needs the service online, the
 * socket connected, the cache available and delta sync on; the archive helper
 * needs all that, the desktop app and a mode other than "disabled". Overall
 * the device is "ready" as an archive helper, "limited" to recovery, or
 * "blocked". Public mode is always "limited". Each next-step hint appears
 * only when its condition fails.
 */
export function nodeReadiness(input: NodeReadinessInput): NodeReadiness {
  const modeOn = isNodeModeOn(input.mode);
  const prerequisites = input.serviceOnline && input.socketConnected && input.cacheAvailable && input.deltaSync;
  const archiveReady = prerequisites && input.desktop && modeOn;
  const status: ReadinessStatus = archiveReady ? 'ready' : prerequisites ? 'limited' : 'blocked';

  const items: ReadinessItem[] = [
    {
      id: 'client-recovery',
      titleKey: 'settings.zeltaNode.readiness.clientRecovery.title',
      status: prerequisites ? 'ready' : 'blocked',
      summaryKey: prerequisites ? 'settings.zeltaNode.readiness.clientRecovery.ready' : recoveryBlockedKey(input),
    },
    {
      id: 'archive-helper',
      titleKey: 'settings.zeltaNode.readiness.archiveHelper.title',
      status: archiveReady ? 'ready' : 'blocked',
      summaryKey: archiveHelperKey(input, archiveReady),
    },
    {
      id: 'public-mode',
      titleKey: 'settings.zeltaNode.readiness.publicMode.title',
      status: 'limited',
      summaryKey: 'settings.zeltaNode.readiness.publicMode.summary',
    },
  ];

  const hints: Array<[failing: boolean, key: string]> = [
    [!input.serviceOnline, 'settings.zeltaNode.readiness.hints.backend'],
    [!input.socketConnected, 'settings.zeltaNode.readiness.hints.socket'],
    [!input.cacheAvailable, 'settings.zeltaNode.readiness.hints.cache'],
    [!input.desktop, 'settings.zeltaNode.readiness.hints.desktop'],
    [!modeOn, 'settings.zeltaNode.readiness.hints.mode'],
  ];

  return {
    status,
    titleKey: OVERALL_KEYS[status].title,
    summaryKey: OVERALL_KEYS[status].summary,
    mode: input.mode,
    items,
    hintKeys: hints.filter(([failing]) => failing).map(([, key]) => key),
  };
}
