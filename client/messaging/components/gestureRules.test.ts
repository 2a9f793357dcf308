import { describe, expect, it } from 'vitest';
import { clampDrag, swipeOutcome } from './bubbleGestures';
import { pinchZoom, viewerFollowOffset, viewerSwipeStep } from './imageViewerRules';

describe('bubble swipes', () => {
  it.each<[string, number, boolean, ReturnType<typeof swipeOutcome>]>([
    ['right 72 replies', 72, false, 'reply'],
    ['right 71 does nothing', 71, true, null],
    ['left 100 on someone else’s message does nothing', -100, false, null],
    ['left 100 on one’s own starts an edit', -100, true, 'edit'],
    ['left 72 on one’s own starts an edit', -72, true, 'edit'],
    ['left 120 on one’s own starts a delete', -120, true, 'delete'],
    ['left far beyond the limit still deletes', -400, true, 'delete'],
    ['left 60 does nothing', -60, true, null],
  ])('%s', (_name, dx, isOwn, expected) => {
    expect(swipeOutcome(dx, isOwn)).toBe(expected);
  });

  it.each<[number, number]>([
    [500, 108],
    [-500, -140],
    [30, 30],
  ])('drag %i is held at %i', (dx, expected) => {
    expect(clampDrag(dx)).toBe(expected);
  });
});

describe('image viewer', () => {
  it.each<[string, number, number, number, -1 | 0 | 1]>([
    ['a 30 px swipe is ignored', -30, 0, 1, 0],
    ['a 40 px left swipe goes to the next image', -40, 5, 1, 1],
    ['a right swipe goes to the previous image', 80, 10, 1, -1],
    ['a mostly vertical move is ignored', 50, 60, 1, 0],
    ['no swipe while zoomed', -120, 0, 2, 0],
  ])('%s', (_name, dx, dy, zoom, expected) => {
    expect(viewerSwipeStep(dx, dy, zoom)).toBe(expected);
  });

  it('follows the finger at 92 % up to 260 px', () => {
    expect(viewerFollowOffset(100)).toBeCloseTo(92);
    expect(viewerFollowOffset(-1000)).toBe(-260);
  });

  it('keeps the pinch zoom between 1 and 3', () => {
    expect(pinchZoom(1, 100, 200)).toBe(2);
    expect(pinchZoom(2, 100, 400)).toBe(3);
    expect(pinchZoom(1, 100, 50)).toBe(1);
  });
});
