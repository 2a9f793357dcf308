/** A counter badge's text: nothing for zero (or nonsense), "99+" above 99. */
export function formatBadge(count: number | null | undefined): string | null {
  if (typeof count !== 'number' || !Number.isFinite(count) || count < 1) return null;
  return count > 99 ? '99+' : String(Math.floor(count));
}
