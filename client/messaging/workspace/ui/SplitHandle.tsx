// The handle between two children of a split: dragging it moves weight from
// one neighbour to the other (never below 8 % of the split), stored once per
// animation frame while the drag lasts.
import { useRef, type PointerEvent } from 'react';
import clsx from 'clsx';
import { resizeSplit } from '../splitResize';
import { useWorkspaceStore } from '../workspaceStore';
import type { PaneSplit } from '../workspaceTypes';

interface Props {
  split: PaneSplit;
  /** The handle lies between children `index` and `index + 1`. */
  index: number;
  /** The split's element, measured when a drag starts. */
  containerRef: React.RefObject<HTMLElement | null>;
}

export function SplitHandle({ split, index, containerRef }: Props) {
  const row = split.direction === 'row';
  const frame = useRef<number | null>(null);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const container = containerRef.current;
    if (!container) return;
    event.preventDefault();
    const handle = event.currentTarget;
    handle.setPointerCapture(event.pointerId);
    const rect = container.getBoundingClientRect();
    const length = row ? rect.width : rect.height;
    const start = row ? event.clientX : event.clientY;
    const startSizes = split.sizes;
    let pending: number[] | null = null;

    const flush = () => {
      frame.current = null;
      if (pending) useWorkspaceStore.getState().updateSplitSizes(split.id, pending);
      pending = null;
    };
    const onMove = (move: globalThis.PointerEvent) => {
      const delta = (row ? move.clientX : move.clientY) - start;
      pending = resizeSplit(startSizes, index, delta, length);
      if (pending && frame.current === null) frame.current = requestAnimationFrame(flush);
    };
    const onEnd = () => {
      handle.removeEventListener('pointermove', onMove);
      handle.removeEventListener('pointerup', onEnd);
      handle.removeEventListener('pointercancel', onEnd);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      flush();
    };
    handle.addEventListener('pointermove', onMove);
    handle.addEventListener('pointerup', onEnd);
    handle.addEventListener('pointercancel', onEnd);
  };

  return (
    <div
      role="separator"
      aria-orientation={row ? 'vertical' : 'horizontal'}
      data-split-handle={`${split.id}:${index}`}
      onPointerDown={onPointerDown}
      className={clsx(
        'shrink-0 touch-none bg-gray-200 hover:bg-indigo-400 dark:bg-gray-800 dark:hover:bg-indigo-600',
        row ? 'w-1 cursor-col-resize' : 'h-1 cursor-row-resize',
      )}
    />
  );
}
