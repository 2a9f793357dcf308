// The intended action: what a visitor wanted before the sign-in detour. It is
// kept in both session and local storage, so it survives a new tab opened from
// a confirmation link as well as a reload.

export interface IntendedActionInput {
  action: string;
  /** The client route to land on after signing in. */
  nextPath: string;
  sourcePath?: string;
  context?: Record<string, unknown>;
}

export interface IntendedAction extends IntendedActionInput {
  createdAt: number;
}

export type AuthMode = 'login' | 'register';

export const INTENDED_ACTION_KEY = 'zelta:intended-action';

function storages(): Storage[] {
  const found: Storage[] = [];
  for (const pick of [() => sessionStorage, () => localStorage]) {
    try {
      found.push(pick());
    } catch {
      // A storage the page may not use is skipped.
    }
  }
  return found;
}

function parse(text: string | null): IntendedAction | null {
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null) return null;
    const record = value as Partial<IntendedAction>;
    if (!record.action || !record.nextPath || !record.createdAt) return null;
    return record as IntendedAction;
  } catch {
    return null;
  }
}

export function setIntendedAction(input: IntendedActionInput, now: number = Date.now()): IntendedAction {
  const record: IntendedAction = { ...input, createdAt: now };
  const text = JSON.stringify(record);
  for (const storage of storages()) {
    try {
      storage.setItem(INTENDED_ACTION_KEY, text);
    } catch {
      // Full or refused storage: the other one may still keep it.
    }
  }
  return record;
}

/** The remembered action, session storage first; a value that does not parse to a full record counts as none. */
export function getIntendedAction(): IntendedAction | null {
  for (const storage of storages()) {
    const record = parse(storage.getItem(INTENDED_ACTION_KEY));
    if (record) return record;
  }
  return null;
}

/** Reads the action and removes it from both storages. */
export function consumeIntendedAction(): IntendedAction | null {
  const record = getIntendedAction();
  for (const storage of storages()) storage.removeItem(INTENDED_ACTION_KEY);
  return record;
}

/** Remembers the action and answers the sign-in or registration address that leads back to it. */
export function buildAuthUrl(mode: AuthMode, input: IntendedActionInput): string {
  setIntendedAction(input);
  return `/${mode}?next=${encodeURIComponent(input.nextPath)}&ia=1`;
}
