import { useSyncExternalStore } from 'react';

const COARSE_QUERY = '(pointer: coarse)';

function subscribe(onChange: () => void): () => void {
  if (typeof window.matchMedia !== 'function') return () => undefined;
  const query = window.matchMedia(COARSE_QUERY);
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

function isCoarse(): boolean {
  return typeof window.matchMedia === 'function' ? window.matchMedia(COARSE_QUERY).matches : false;
}

/** True on touch devices (a coarse primary pointer). */
export function useCoarsePointer(): boolean {
  return useSyncExternalStore(subscribe, isCoarse);
}
