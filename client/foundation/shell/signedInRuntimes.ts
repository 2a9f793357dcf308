// The runtimes that run while someone is signed in (the realtime connection,
// the chat-history repair, later the public-file runtime and the trust
// engine), contributed by their subsystems. `SignedInProviders` mounts them.
import { lazy, type ComponentType, type LazyExoticComponent, type ReactNode } from 'react';

export interface SignedInRuntime {
  /** Unique; a later registration under the same name replaces the earlier one. */
  name: string;
  /** Place in the nesting, outermost first. */
  order: number;
  /** `all` runs on every signed-in page; `full` only on protected pages, not on adaptive ones. */
  scope: 'all' | 'full';
  /**
   * A `provider` wraps the screens (and the runtimes after it); a `sidecar` renders nothing of
   * its own beside them, so its loading keeps no screen waiting.
   */
  kind: 'provider' | 'sidecar';
  /** Fetches the runtime's module; called once, on the first signed-in page. */
  load: () => Promise<ComponentType<{ children: ReactNode }>>;
}

export interface MountedRuntime extends Omit<SignedInRuntime, 'load'> {
  Component: LazyExoticComponent<ComponentType<{ children: ReactNode }>>;
}

const runtimes = new Map<string, MountedRuntime>();

export function registerSignedInRuntime({ load, ...runtime }: SignedInRuntime): void {
  runtimes.set(runtime.name, {
    ...runtime,
    Component: lazy(() => load().then((component) => ({ default: component }))),
  });
}

/** The runtimes for a frame, outermost first. */
export function signedInRuntimes(scope: 'adaptive' | 'full'): MountedRuntime[] {
  return [...runtimes.values()]
    .filter((runtime) => runtime.scope === 'all' || scope === 'full')
    .sort((a, b) => a.order - b.order);
}
