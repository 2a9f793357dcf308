// Registration slots: places where the runtimes that own a kind of traffic
// (peer transfers, public files, calls, chat-history repair) plug in their
// handlers. The provider forwards each received event to whatever is
// registered; with nothing registered the event is dropped.

export type SlotHandler<Name extends string> = (event: Name, payload: unknown) => void;

export interface SignalingSlot<Name extends string> {
  /** Adds a handler; the answer removes it again. */
  register(handler: SlotHandler<Name>): () => void;
  /** Hands the event to every registered handler; answers whether any was. */
  dispatch(event: Name, payload: unknown): boolean;
}

export function createSignalingSlot<Name extends string>(label: string): SignalingSlot<Name> {
  const handlers = new Set<SlotHandler<Name>>();
  return {
    register(handler) {
      handlers.add(handler);
      return () => {
        handlers.delete(handler);
      };
    },
    dispatch(event, payload) {
      if (handlers.size === 0) return false;
      for (const handler of [...handlers]) {
        try {
          handler(event, payload);
        } catch (error) {
          // One failing runtime must not keep the event from the others.
          console.error(`[Socket] ${label} handler failed for ${event}:`, error);
        }
      }
      return true;
    },
  };
}

/** A single registered value (one owner at a time), e.g. the chat-history repair runtime. */
export interface SingleSlot<T> {
  register(value: T): () => void;
  current(): T | null;
}

export function createSingleSlot<T>(): SingleSlot<T> {
  let value: T | null = null;
  return {
    register(next) {
      value = next;
      return () => {
        if (value === next) value = null;
      };
    },
    current: () => value,
  };
}
