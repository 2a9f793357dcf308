// Web Storage access for the workspace layouts, and the switch that lets a
// page write them. Only the main window turns saving on: a detached window,
// or a test, renders from the stored layouts but never overwrites them.

/** A switch for one layout's saving; off until the main window turns it on. */
export interface PersistenceSwitch {
  enable(on: boolean): void;
  isOn(): boolean;
}

export function persistenceSwitch(): PersistenceSwitch {
  let on = false;
  return {
    enable: (value) => {
      on = value;
    },
    isOn: () => on,
  };
}

/** The parsed JSON value under `key`; undefined when absent, unreadable or when storage refuses. */
export function readStoredJson(key: string): unknown {
  try {
    const text = window.localStorage.getItem(key);
    return text === null ? undefined : (JSON.parse(text) as unknown);
  } catch {
    return undefined;
  }
}

/** Writes `value` as JSON; storage failures (quota, private mode) are ignored and the layout stays in memory. */
export function writeStoredJson(key: string, value: unknown): void {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // The next change tries again.
  }
}
