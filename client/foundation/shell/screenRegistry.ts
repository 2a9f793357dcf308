// The screens subsystems contribute to the route table, by id. Each screen is
// a module of its own, fetched on first use; once fetched it is drawn
// directly, since React.lazy would first suspend for a render even then.
import { createElement, lazy, useRef, type ComponentType, type LazyExoticComponent } from 'react';

export type ScreenLoader = () => Promise<ComponentType>;

interface RegisteredEntry {
  load: () => Promise<ComponentType>;
  lazy: LazyExoticComponent<ComponentType>;
  loaded: ComponentType | null;
}

const screens = new Map<string, RegisteredEntry>();

function entryFor(loader: ScreenLoader): RegisteredEntry {
  const entry: RegisteredEntry = {
    loaded: null,
    // A failed fetch is not remembered, so the next visit tries again.
    load: () => loader().then((screen) => (entry.loaded = screen)),
    lazy: lazy(() => entry.load().then((screen) => ({ default: screen }))),
  };
  return entry;
}

/** Adds screens under their ids; a later registration of an id replaces the earlier one. */
export function registerScreens(loaders: Record<string, ScreenLoader>): void {
  for (const [id, loader] of Object.entries(loaders)) screens.set(id, entryFor(loader));
}

/** Whether a screen is registered under the id. */
export function hasScreen(id: string): boolean {
  return screens.has(id);
}

/** The registered screen with this id, or `fallback` when none is. */
export function RegisteredScreen({ id, fallback }: { id: string; fallback: ComponentType }) {
  // One kind of element per id for the life of the mount, so a screen is never remounted when
  // its module arrives; another id is another screen.
  const held = useRef<{ id: string; Screen: ComponentType } | null>(null);
  if (held.current?.id !== id) {
    const entry = screens.get(id);
    held.current = { id, Screen: entry ? (entry.loaded ?? entry.lazy) : fallback };
  }
  return createElement(held.current.Screen);
}

/** Starts fetching a screen now; an unknown id fetches nothing, and a failure is left for its render. */
export function preloadScreen(id: string): void {
  void screens
    .get(id)
    ?.load()
    .catch(() => undefined);
}

/**
 * Fetches a screen once the page is idle, so that opening it later waits
 * only for its data. Answers a canceller; an unknown id fetches nothing.
 */
export function preloadScreenWhenIdle(id: string): () => void {
  if (!screens.has(id)) return () => undefined;
  const load = () => preloadScreen(id);
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(load, { timeout: 2000 });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(load, 200);
  return () => clearTimeout(handle);
}
