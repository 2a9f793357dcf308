import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { RuntimeKind } from '../../foundation/runtime';
import {
  archiveFillPercent,
  currentRetentionPolicy,
  retentionFigures,
  type ChatCacheDebugSnapshot,
  type ChatCacheWindowStats,
} from '../../messaging';

const RUNTIME_KEYS: Readonly<Record<RuntimeKind, string>> = {
  desktop: 'settings.zeltaNode.diagnostics.runtimeKinds.desktop',
  'mobile-android': 'settings.zeltaNode.diagnostics.runtimeKinds.mobileAndroid',
  'mobile-ios': 'settings.zeltaNode.diagnostics.runtimeKinds.mobileIos',
  web: 'settings.zeltaNode.diagnostics.runtimeKinds.web',
};

export interface NodeDiagnosticsProps {
  runtime: RuntimeKind;
  serviceOnline: boolean;
  socketConnected: boolean;
  cacheAvailable: boolean;
  snapshot: ChatCacheDebugSnapshot;
  windowStats: ChatCacheWindowStats | null;
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex justify-between gap-4">
      <dt className="text-gray-600 dark:text-gray-400">{label}</dt>
      <dd className="font-mono text-gray-900 dark:text-gray-100">{children}</dd>
    </div>
  );
}

/** "MVP client diagnostics": the prerequisites, the retention in force and what the cache did. */
export function NodeDiagnostics(props: NodeDiagnosticsProps) {
  const { t } = useTranslation();
  const { snapshot, windowStats } = props;
  // Read on every render: the panel re-renders when the mode, and so the policy, changes.
  const policy = currentRetentionPolicy();
  const loading = t('settings.zeltaNode.diagnostics.loading');
  const none = t('settings.zeltaNode.diagnostics.none');

  return (
    <div className="rounded-md bg-gray-50 p-3 text-xs dark:bg-gray-800">
      <h3 className="mb-2 font-semibold text-gray-900 dark:text-gray-100">
        {t('settings.zeltaNode.diagnostics.title')}
      </h3>
      <dl className="space-y-1">
        <Row label={t('settings.zeltaNode.diagnostics.backend')}>
          {t(props.serviceOnline ? 'settings.zeltaNode.diagnostics.online' : 'settings.zeltaNode.diagnostics.offline')}
        </Row>
        <Row label={t('settings.zeltaNode.diagnostics.socket')}>
          {t(
            props.socketConnected
              ? 'settings.zeltaNode.diagnostics.connected'
              : 'settings.zeltaNode.diagnostics.disconnected',
          )}
        </Row>
        <Row label={t('settings.zeltaNode.diagnostics.runtime')}>{t(RUNTIME_KEYS[props.runtime])}</Row>
        <Row label={t('settings.zeltaNode.diagnostics.cache')}>
          {t(
            props.cacheAvailable
              ? 'settings.zeltaNode.diagnostics.indexeddb'
              : 'settings.zeltaNode.diagnostics.unavailable',
          )}
        </Row>
        <Row label={t('settings.zeltaNode.diagnostics.retention')}>
          {t('settings.zeltaNode.diagnostics.retentionValue', retentionFigures(policy))}
        </Row>
        <Row label={t('settings.zeltaNode.diagnostics.archive')}>
          {t(policy.archive ? 'settings.zeltaNode.diagnostics.enabled' : 'settings.zeltaNode.diagnostics.inactive')}
        </Row>
        <Row label={t('settings.zeltaNode.diagnostics.windowsNow')}>{windowStats?.windowCount ?? loading}</Row>
        <Row label={t('settings.zeltaNode.diagnostics.archiveFill')}>
          {windowStats
            ? t('settings.zeltaNode.diagnostics.percent', {
                percent: archiveFillPercent(windowStats.windowCount, policy),
              })
            : loading}
        </Row>
        <Row label={t('settings.zeltaNode.diagnostics.writes')}>{snapshot.counts.windowWrites}</Row>
        <Row label={t('settings.zeltaNode.diagnostics.readHits')}>{snapshot.counts.windowReadHits}</Row>
        <Row label={t('settings.zeltaNode.diagnostics.prunes')}>{snapshot.counts.pruneRuns}</Row>
        <Row label={t('settings.zeltaNode.diagnostics.lastOp')}>{snapshot.lastOperation ?? none}</Row>
      </dl>
      <p className="mt-2 text-gray-600 dark:text-gray-400">{t('settings.zeltaNode.diagnostics.note')}</p>
      <p className="mt-1 text-gray-600 dark:text-gray-400">
        {t('settings.zeltaNode.diagnostics.lastWindowUpdate', { time: windowStats?.lastWindowUpdatedAt ?? none })}
      </p>
      <p className="text-gray-600 dark:text-gray-400">
        {t('settings.zeltaNode.diagnostics.lastWindowAccess', { time: windowStats?.lastWindowAccessedAt ?? none })}
      </p>
    </div>
  );
}
