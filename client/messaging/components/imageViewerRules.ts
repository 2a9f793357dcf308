// Thresholds of the image viewer's touch handling.

export const VIEWER_SWIPE_PX = 40;
export const VIEWER_FOLLOW_RATIO = 0.92;
export const VIEWER_FOLLOW_MAX_PX = 260;
export const VIEWER_MIN_ZOOM = 1;
export const VIEWER_MAX_ZOOM = 3;

/** −1 for the previous image (a right swipe), +1 for the next, 0 for none; only at zoom 1. */
export function viewerSwipeStep(dx: number, dy: number, zoom: number): -1 | 0 | 1 {
  if (zoom !== 1) return 0;
  if (Math.abs(dx) < VIEWER_SWIPE_PX || Math.abs(dx) <= Math.abs(dy)) return 0;
  return dx > 0 ? -1 : 1;
}

/** How far the image follows the finger: 92 % of the move, at most 260 pixels either way. */
export function viewerFollowOffset(dx: number): number {
  return Math.max(-VIEWER_FOLLOW_MAX_PX, Math.min(VIEWER_FOLLOW_MAX_PX, dx * VIEWER_FOLLOW_RATIO));
}

/** A pinch's zoom: the start zoom scaled by the finger distance ratio, kept within 1 and 3. */
export function pinchZoom(startZoom: number, startDistance: number, distance: number): number {
  if (startDistance <= 0) return startZoom;
  return Math.max(VIEWER_MIN_ZOOM, Math.min(VIEWER_MAX_ZOOM, (startZoom * distance) / startDistance));
}
