// Per-message flags (busy, leaving, translating) kept as immutable sets, so
// that a state update always hands React a new set.

export function withId(ids: ReadonlySet<string>, id: string): ReadonlySet<string> {
  return new Set(ids).add(id);
}

export function withoutId(ids: ReadonlySet<string>, id: string): ReadonlySet<string> {
  const next = new Set(ids);
  next.delete(id);
  return next;
}

export const NO_IDS: ReadonlySet<string> = new Set();
