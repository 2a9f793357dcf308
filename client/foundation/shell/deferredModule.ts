// A component in a module of its own, fetched on first use or ahead of it.
// Once fetched it is drawn directly: React.lazy would first suspend for a
// render even then, showing the loading fallback and holding the content back
// behind React's fallback throttle.
import { createElement, lazy, useRef, type ComponentType } from 'react';

export interface DeferredModule<Props extends object> {
  /** Fetches the module; a fetch that failed is not remembered, so the next call tries again. */
  load(): Promise<ComponentType<Props>>;
  /** The component, once fetched. */
  readonly loaded: ComponentType<Props> | null;
  /**
   * Draws the component: directly when it was fetched before this mount, else
   * through React.lazy. One kind of element for the life of the mount, so the
   * content is never remounted when the module arrives.
   */
  Component: ComponentType<Props>;
}

export function deferredModule<Props extends object>(
  loader: () => Promise<ComponentType<Props>>,
): DeferredModule<Props> {
  let loaded: ComponentType<Props> | null = null;
  let loading: Promise<ComponentType<Props>> | null = null;
  const load = () =>
    (loading ??= loader().then(
      (component) => (loaded = component),
      (error: unknown) => {
        loading = null;
        throw error;
      },
    ));
  const Lazy = lazy(() => load().then((component) => ({ default: component })));
  function Deferred(props: Props) {
    const held = useRef<ComponentType<Props> | null>(null);
    held.current ??= loaded ?? (Lazy as unknown as ComponentType<Props>);
    return createElement(held.current, props);
  }
  return {
    load,
    get loaded() {
      return loaded;
    },
    Component: Deferred,
  };
}
