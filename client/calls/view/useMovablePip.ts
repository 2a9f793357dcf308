// Dragging the self-view on a touch screen: a move past the threshold drags
// it, letting go snaps it to the nearest corner, which is remembered.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import {
  cornerPosition,
  isDrag,
  nearestCorner,
  readPipCorner,
  writePipCorner,
  type PipCorner,
  type Point,
  type Viewport,
} from './pipLayout';

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

function viewport(): Viewport {
  return { width: window.innerWidth, height: window.innerHeight };
}

export interface MovablePip {
  position: Point;
  dragging: boolean;
  onPointerDown(event: ReactPointerEvent<HTMLElement>): void;
  onPointerMove(event: ReactPointerEvent<HTMLElement>): void;
  onPointerUp(event: ReactPointerEvent<HTMLElement>): void;
}

export function useMovablePip(): MovablePip {
  const [corner, setCorner] = useState<PipCorner>(() => readPipCorner(sessionStore()));
  const [size, setSize] = useState<Viewport>(viewport);
  const [dragAt, setDragAt] = useState<Point | null>(null);
  const gesture = useRef<{ pointer: Point; origin: Point; dragging: boolean } | null>(null);

  useEffect(() => {
    const onResize = () => setSize(viewport());
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const resting = cornerPosition(corner, size);

  const onPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      gesture.current = { pointer: { x: event.clientX, y: event.clientY }, origin: resting, dragging: false };
      event.currentTarget.setPointerCapture?.(event.pointerId);
    },
    [resting],
  );

  const onPointerMove = useCallback((event: ReactPointerEvent<HTMLElement>) => {
    const current = gesture.current;
    if (!current) return;
    const pointer = { x: event.clientX, y: event.clientY };
    if (!current.dragging && !isDrag(current.pointer, pointer)) return;
    current.dragging = true;
    setDragAt({
      x: current.origin.x + pointer.x - current.pointer.x,
      y: current.origin.y + pointer.y - current.pointer.y,
    });
  }, []);

  const onPointerUp = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      const current = gesture.current;
      gesture.current = null;
      if (!current?.dragging) return;
      const released = {
        x: current.origin.x + event.clientX - current.pointer.x,
        y: current.origin.y + event.clientY - current.pointer.y,
      };
      const next = nearestCorner(released, size);
      setCorner(next);
      setDragAt(null);
      writePipCorner(sessionStore(), next);
    },
    [size],
  );

  return { position: dragAt ?? resting, dragging: dragAt !== null, onPointerDown, onPointerMove, onPointerUp };
}
