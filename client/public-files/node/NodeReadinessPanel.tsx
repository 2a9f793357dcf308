import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { isChatFlagEnabled } from '../../foundation/config';
import { useServiceHealthStore } from '../../foundation/http/serviceHealth';
import { useRealtimeStatusStore } from '../../foundation/realtime/connectionStatus';
import type { RuntimeKind } from '../../foundation/runtime';
import { useSettingsStore } from '../../foundation/settings';
import type { LocalChatCache } from '../../messaging';
import { NodeDiagnostics } from './NodeDiagnostics';
import { isNodeMode, NODE_MODE_TEXT_KEYS } from './nodeModes';
import { nodeReadiness, READINESS_STATUS_KEYS, type ReadinessStatus } from './nodeReadiness';
import { Pill, type PillTone } from './Pill';
import { useNodeCacheDiagnostics } from './useNodeCacheDiagnostics';

const STATUS_TONES: Record<ReadinessStatus, PillTone> = { ready: 'good', limited: 'warn', blocked: 'bad' };

export interface NodeReadinessPanelProps {
  cache: LocalChatCache;
  runtime: RuntimeKind;
}

/** What this device can do as a Zelta-NODE right now, with the cache figures behind it. */
export function NodeReadinessPanel({ cache, runtime }: NodeReadinessPanelProps) {
  const { t } = useTranslation();
  const headingId = useId();
  const mode = useSettingsStore((s) => s.zeltaNodeMode);
  const serviceOnline = useServiceHealthStore((s) => s.isOnline);
  const socketConnected = useRealtimeStatusStore((s) => s.isConnected);
  const { snapshot, windowStats } = useNodeCacheDiagnostics(cache, mode);
  // The cache keeps windows only with IndexedDB and its build flag on.
  const cacheAvailable = snapshot.indexedDbAvailable && isChatFlagEnabled('chat_indexeddb_cache');

  const readiness = nodeReadiness({
    desktop: runtime === 'desktop',
    serviceOnline,
    socketConnected,
    cacheAvailable,
    deltaSync: isChatFlagEnabled('chat_delta_sync'),
    mode,
  });
  // A value this client does not know is shown as stored.
  const modeLabel = isNodeMode(mode) ? t(NODE_MODE_TEXT_KEYS[mode].title) : mode;

  return (
    <section
      className="space-y-4 rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-900"
      aria-labelledby={headingId}
    >
      <header className="space-y-1">
        <h2 id={headingId} className="text-base font-semibold text-gray-900 dark:text-gray-100">
          {t('settings.zeltaNode.readiness.heading')}
        </h2>
        <div className="flex flex-wrap items-center gap-2">
          <p className="font-medium text-gray-900 dark:text-gray-100">{t(readiness.titleKey)}</p>
          <Pill tone={STATUS_TONES[readiness.status]}>
            {t('settings.zeltaNode.readiness.badge', {
              status: t(READINESS_STATUS_KEYS[readiness.status]),
              mode: modeLabel,
            })}
          </Pill>
        </div>
        <p className="text-sm text-gray-600 dark:text-gray-400">{t(readiness.summaryKey)}</p>
      </header>

      <ul className="space-y-2">
        {readiness.items.map((item) => (
          <li key={item.id} data-item={item.id} className="rounded-md border border-gray-200 p-3 dark:border-gray-800">
            <div className="flex items-center justify-between gap-2">
              <span className="text-sm font-medium text-gray-900 dark:text-gray-100">{t(item.titleKey)}</span>
              <Pill tone={STATUS_TONES[item.status]}>{t(READINESS_STATUS_KEYS[item.status])}</Pill>
            </div>
            <p className="mt-1 text-xs text-gray-600 dark:text-gray-400">{t(item.summaryKey)}</p>
          </li>
        ))}
      </ul>

      <NodeDiagnostics
        runtime={runtime}
        serviceOnline={serviceOnline}
        socketConnected={socketConnected}
        cacheAvailable={cacheAvailable}
        snapshot={snapshot}
        windowStats={windowStats}
      />

      {readiness.hintKeys.length > 0 && (
        <ul className="list-disc space-y-1 pl-5 text-xs text-gray-600 dark:text-gray-400">
          {readiness.hintKeys.map((key) => (
            <li key={key}>{t(key)}</li>
          ))}
        </ul>
      )}
    </section>
  );
}
