// Touch gestures on a message bubble: long press for the action sheet,
// horizontal swipes for reply (right) and, on one's own messages, edit or
// delete (left).
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

export const LONG_PRESS_MS = 550;
export const AXIS_LOCK_PX = 8;
export const MAX_DRAG_RIGHT_PX = 108;
export const MAX_DRAG_LEFT_PX = -140;
export const REPLY_SWIPE_PX = 72;
export const EDIT_SWIPE_PX = 72;
export const DELETE_SWIPE_PX = 118;
export const VERTICAL_CANCEL_PX = 40;

export type SwipeOutcome = 'reply' | 'edit' | 'delete' | null;

/** The bubble follows the finger only within +108 and −140 pixels. */
export function clampDrag(dx: number): number {
  return Math.max(MAX_DRAG_LEFT_PX, Math.min(MAX_DRAG_RIGHT_PX, dx));
}

/** What a horizontal swipe ending at `dx` (clamped) does. */
export function swipeOutcome(dx: number, isOwn: boolean): SwipeOutcome {
  const drag = clampDrag(dx);
  if (drag >= REPLY_SWIPE_PX) return 'reply';
  if (!isOwn) return null;
  if (drag <= -DELETE_SWIPE_PX) return 'delete';
  if (drag <= -EDIT_SWIPE_PX) return 'edit';
  return null;
}

const VIBRATION: Record<Exclude<SwipeOutcome, null> | 'longPress', number | number[]> = {
  longPress: 12,
  reply: 8,
  edit: [10, 12, 10],
  delete: [16, 24, 16],
};

function vibrate(pattern: number | number[]): void {
  if (typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function') navigator.vibrate(pattern);
}

const INTERACTIVE = 'button, a, input, textarea, select, video, audio, [role="button"], [contenteditable="true"]';

interface GestureHandlers {
  isOwn: boolean;
  onLongPress: () => void;
  onSwipe: (outcome: Exclude<SwipeOutcome, null>) => void;
}

interface Track {
  pointerId: number;
  x: number;
  y: number;
  axis: 'none' | 'horizontal' | 'vertical';
  dx: number;
}

/** Pointer handlers for the bubble and the current drag offset (for a transform). */
export function useBubbleGestures({ isOwn, onLongPress, onSwipe }: GestureHandlers) {
  const [offset, setOffset] = useState(0);
  const [settling, setSettling] = useState(false);
  const track = useRef<Track | null>(null);
  const pressTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clearPress = useCallback(() => {
    if (pressTimer.current !== null) clearTimeout(pressTimer.current);
    pressTimer.current = null;
  }, []);
  useEffect(() => clearPress, [clearPress]);

  const springBack = useCallback(() => {
    track.current = null;
    setSettling(true);
    setOffset(0);
  }, []);

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    if (event.pointerType !== 'touch') return;
    if ((event.target as Element).closest?.(INTERACTIVE)) return;
    track.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, axis: 'none', dx: 0 };
    setSettling(false);
    clearPress();
    pressTimer.current = setTimeout(() => {
      pressTimer.current = null;
      if (track.current && track.current.axis === 'none') {
        track.current = null;
        vibrate(VIBRATION.longPress);
        onLongPress();
      }
    }, LONG_PRESS_MS);
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLElement>) => {
    const current = track.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const dx = event.clientX - current.x;
    const dy = event.clientY - current.y;
    if (current.axis === 'none') {
      if (Math.abs(dx) < AXIS_LOCK_PX && Math.abs(dy) < AXIS_LOCK_PX) return;
      clearPress();
      current.axis = Math.abs(dx) >= Math.abs(dy) ? 'horizontal' : 'vertical';
    }
    if (Math.abs(dy) > VERTICAL_CANCEL_PX || current.axis === 'vertical') {
      springBack();
      return;
    }
    current.dx = clampDrag(dx);
    setOffset(current.dx);
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLElement>) => {
    clearPress();
    const current = track.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const outcome = current.axis === 'horizontal' ? swipeOutcome(current.dx, isOwn) : null;
    springBack();
    if (outcome) {
      vibrate(VIBRATION[outcome]);
      onSwipe(outcome);
    }
  };

  const onPointerCancel = () => {
    clearPress();
    springBack();
  };

  return {
    offset,
    settling,
    handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel },
  };
}
