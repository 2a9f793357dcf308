import { useEffect, useState } from 'react';
import type { ChatCacheDebugSnapshot, ChatCacheWindowStats, LocalChatCache } from '../../messaging';

export interface NodeCacheDiagnostics {
  snapshot: ChatCacheDebugSnapshot;
  /** Null until the first read answers (or when a read found nothing). */
  windowStats: ChatCacheWindowStats | null;
}

/**
 * The cache's counters and window statistics, read on mount and again
 * whenever `mode` changes (the mode changes the retention, and so what the
 * cache keeps). A reply that arrives after a newer read started is dropped.
 */
export function useNodeCacheDiagnostics(cache: LocalChatCache, mode: string): NodeCacheDiagnostics {
  const [snapshot, setSnapshot] = useState(() => cache.getDiagnostics());
  const [windowStats, setWindowStats] = useState<ChatCacheWindowStats | null>(null);

  useEffect(() => {
    let latest = true;
    void cache
      .readWindowStats()
      .catch(() => null)
      .then((stats) => {
        if (!latest) return;
        setWindowStats(stats);
        setSnapshot(cache.getDiagnostics());
      });
    return () => {
      latest = false;
    };
  }, [cache, mode]);

  return { snapshot, windowStats };
}
