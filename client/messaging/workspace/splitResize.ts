// Dragging the handle between two children of a split.

/** No child of a split is dragged below this share of the split's total weight. */
export const MIN_PANE_SHARE = 0.08;

/**
 * The split's sizes after dragging the handle between children `handleIndex`
 * and `handleIndex + 1` by `deltaPx` pixels along a split `lengthPx` long
 * (positive grows the first of the two). The drag moves weight
 * deltaPx ÷ lengthPx × (sum of sizes) between the two neighbours; their total
 * is preserved and each stays at least 8 % of the sum. Null when the drag
 * cannot apply: a split without length, a handle that is not there, sizes
 * that are not positive numbers, or two neighbours too small together to
 * both keep the floor.
 */
export function resizeSplit(
  sizes: readonly number[],
  handleIndex: number,
  deltaPx: number,
  lengthPx: number,
): number[] | null {
  if (!Number.isFinite(lengthPx) || lengthPx <= 0 || !Number.isFinite(deltaPx)) return null;
  if (!Number.isInteger(handleIndex) || handleIndex < 0 || handleIndex + 1 >= sizes.length) return null;
  if (!sizes.every((size) => Number.isFinite(size) && size > 0)) return null;

  const sum = sizes.reduce((total, size) => total + size, 0);
  const floor = MIN_PANE_SHARE * sum;
  const first = sizes[handleIndex];
  const pair = first + sizes[handleIndex + 1];
  if (pair < 2 * floor) return null;

  const moved = Math.min(Math.max(first + (deltaPx / lengthPx) * sum, floor), pair - floor);
  const next = [...sizes];
  next[handleIndex] = moved;
  next[handleIndex + 1] = pair - moved;
  return next;
}
