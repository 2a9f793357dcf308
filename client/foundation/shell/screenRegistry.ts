// The screens subsystems contribute to the route table, by id. Each screen is
// a module of its own, fetched on first use or ahead of it.
import { createElement, useRef, type ComponentType } from 'react';
import { deferredModule, type DeferredModule } from './deferredModule';

export type ScreenLoader = () => Promise<ComponentType>;

const screens = new Map<string, DeferredModule<object>>();

/** Adds screens under their ids; a later registration of an id replaces the earlier one. */
export function registerScreens(loaders: Record<string, ScreenLoader>): void {
  for (const [id, loader] of Object.entries(loaders)) screens.set(id, deferredModule(loader));
}

/** Whether a screen is registered under the id. */
export function hasScreen(id: string): boolean {
  return screens.has(id);
}

/** The registered screen with this id, or `fallback` when none is. */
export function RegisteredScreen({ id, fallback }: { id: string; fallback: ComponentType }) {
  // One kind of element per id for the life of the mount; another id is another screen.
  const held = useRef<{ id: string; Screen: ComponentType } | null>(null);
  if (held.current?.id !== id) {
    held.current = { id, Screen: screens.get(id)?.Component ?? fallback };
  }
  return createElement(held.current.Screen);
}

/**
 * Fetches a screen now; settles once it has arrived or failed (a failure is
 * left for its render to retry and report). An unknown id fetches nothing.
 */
export function preloadScreen(id: string): Promise<void> {
  return Promise.resolve(screens.get(id)?.load())
    .catch(() => undefined)
    .then(() => undefined);
}

/**
 * Fetches a screen once the page is idle, so that opening it later waits
 * only for its data. Answers a canceller; an unknown id fetches nothing.
 */
export function preloadScreenWhenIdle(id: string): () => void {
  if (!screens.has(id)) return () => undefined;
  const load = () => void preloadScreen(id);
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(load, { timeout: 2000 });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(load, 200);
  return () => clearTimeout(handle);
}
