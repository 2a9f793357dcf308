import { useSyncExternalStore } from 'react';

const WIDE_QUERY = '(min-width: 1024px)';

function subscribe(onChange: () => void): () => void {
  if (typeof window.matchMedia !== 'function') return () => undefined;
  const query = window.matchMedia(WIDE_QUERY);
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

function isWide(): boolean {
  return typeof window.matchMedia === 'function' ? window.matchMedia(WIDE_QUERY).matches : true;
}

/** True from 1024 pixels of window width up (Tailwind's `lg`). */
export function useWideScreen(): boolean {
  return useSyncExternalStore(subscribe, isWide);
}
