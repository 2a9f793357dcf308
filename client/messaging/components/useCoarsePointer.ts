import { useSyncExternalStore } from 'react';

const COARSE_QUERY = '(pointer: coarse)';

// One query serves every reader: a message bubble reads it too, and a long
// list must not add a media listener per message.
let query: MediaQueryList | null | undefined;

function coarseQuery(): MediaQueryList | null {
  if (query === undefined) query = typeof window.matchMedia === 'function' ? window.matchMedia(COARSE_QUERY) : null;
  return query;
}

function subscribe(onChange: () => void): () => void {
  const current = coarseQuery();
  if (!current) return () => undefined;
  current.addEventListener('change', onChange);
  return () => current.removeEventListener('change', onChange);
}

function isCoarse(): boolean {
  return coarseQuery()?.matches ?? false;
}

/** True on touch devices (a coarse primary pointer). */
export function useCoarsePointer(): boolean {
  return useSyncExternalStore(subscribe, isCoarse);
}
