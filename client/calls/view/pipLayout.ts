// Where the movable self-view sits on a touch screen: one of four corners,
// kept clear of the screen edges and of the top and bottom bars, remembered
// for the browser session.

export type PipCorner = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right';

export const PIP_LAYOUT = {
  width: 96,
  height: 144,
  sideMargin: 16,
  topMargin: 72,
  bottomMargin: 108,
  /** A touch that moves less than this is not a drag. */
  dragThresholdPx: 8,
} as const;

export const PIP_CORNER_KEY = 'zelta-call-mobile-pip-corner';
export const DEFAULT_PIP_CORNER: PipCorner = 'top-right';
const CORNERS: readonly PipCorner[] = ['top-left', 'top-right', 'bottom-left', 'bottom-right'];

export interface Point {
  x: number;
  y: number;
}

export interface Viewport {
  width: number;
  height: number;
}

/** The self-view's top-left point in `corner`. */
export function cornerPosition(corner: PipCorner, viewport: Viewport): Point {
  const left = corner.endsWith('left');
  const top = corner.startsWith('top');
  return {
    x: left ? PIP_LAYOUT.sideMargin : viewport.width - PIP_LAYOUT.sideMargin - PIP_LAYOUT.width,
    y: top ? PIP_LAYOUT.topMargin : viewport.height - PIP_LAYOUT.bottomMargin - PIP_LAYOUT.height,
  };
}

/** The corner whose resting place is closest to where the self-view was let go. */
export function nearestCorner(position: Point, viewport: Viewport): PipCorner {
  let best: PipCorner = DEFAULT_PIP_CORNER;
  let bestDistance = Number.POSITIVE_INFINITY;
  for (const corner of CORNERS) {
    const place = cornerPosition(corner, viewport);
    const distance = Math.hypot(place.x - position.x, place.y - position.y);
    if (distance < bestDistance) {
      best = corner;
      bestDistance = distance;
    }
  }
  return best;
}

export function isDrag(from: Point, to: Point): boolean {
  return Math.hypot(to.x - from.x, to.y - from.y) > PIP_LAYOUT.dragThresholdPx;
}

export function readPipCorner(storage: Pick<Storage, 'getItem'> | null): PipCorner {
  try {
    const stored = storage?.getItem(PIP_CORNER_KEY);
    return CORNERS.find((corner) => corner === stored) ?? DEFAULT_PIP_CORNER;
  } catch {
    return DEFAULT_PIP_CORNER;
  }
}

export function writePipCorner(storage: Pick<Storage, 'setItem'> | null, corner: PipCorner): void {
  try {
    storage?.setItem(PIP_CORNER_KEY, corner);
  } catch {
    // A full or refused session storage only loses the remembered corner.
  }
}
