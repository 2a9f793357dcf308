import { useSyncExternalStore } from 'react';

const WIDE_QUERY = '(min-width: 1024px)';

// One query for every reader: React asks for the value on every render of
// each reader, and building a query costs far more than reading one.
let query: MediaQueryList | null | undefined;

function wideQuery(): MediaQueryList | null {
  if (query === undefined) query = typeof window.matchMedia === 'function' ? window.matchMedia(WIDE_QUERY) : null;
  return query;
}

function subscribe(onChange: () => void): () => void {
  const current = wideQuery();
  if (!current) return () => undefined;
  current.addEventListener('change', onChange);
  return () => current.removeEventListener('change', onChange);
}

function isWide(): boolean {
  return wideQuery()?.matches ?? true;
}

/** True from 1024 pixels of window width up (Tailwind's `lg`). */
export function useWideScreen(): boolean {
  return useSyncExternalStore(subscribe, isWide);
}
