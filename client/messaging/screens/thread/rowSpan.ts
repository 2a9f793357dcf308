// Which rows of a long list are drawn: those within the view and a margin
// around it. Rows outside are stood in for by two spacers whose heights are
// the sum of the rows they replace (measured once drawn, estimated before).

/** Rows `start` (inclusive) to `end` (exclusive) of a list. */
export interface RowRange {
  start: number;
  end: number;
}

/**
 * The rows that overlap `viewTop`..`viewBottom` widened by `margin` on each
 * side, positions counted from the top of the first row. Never empty when
 * there are rows: a view past either end keeps the nearest row.
 */
export function rowsInView(heights: readonly number[], viewTop: number, viewBottom: number, margin: number): RowRange {
  const count = heights.length;
  const from = viewTop - margin;
  const to = viewBottom + margin;
  let start = count;
  let end = count;
  let top = 0;
  for (let index = 0; index < count; index++) {
    const bottom = top + heights[index];
    if (start === count && bottom > from) start = index;
    if (top >= to) {
      end = index;
      break;
    }
    top = bottom;
  }
  if (count === 0) return { start: 0, end: 0 };
  if (start >= count) start = count - 1;
  return { start, end: Math.max(end, start + 1) };
}

/** The rows a view of `viewHeight` centred on row `index` shows, with the margin. */
export function rowsAround(heights: readonly number[], index: number, viewHeight: number, margin: number): RowRange {
  let top = 0;
  for (let before = 0; before < index; before++) top += heights[before];
  const centre = top + heights[index] / 2;
  return rowsInView(heights, centre - viewHeight / 2, centre + viewHeight / 2, margin);
}

/** The heights of the spacers above and below the drawn rows. */
export function spacersOf(heights: readonly number[], range: RowRange): { above: number; below: number } {
  let above = 0;
  let below = 0;
  for (let index = 0; index < heights.length; index++) {
    if (index < range.start) above += heights[index];
    else if (index >= range.end) below += heights[index];
  }
  return { above, below };
}
