import { useEffect, useRef, useState, type TouchEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronLeft, ChevronRight, X } from 'lucide-react';
import { pinchZoom, viewerFollowOffset, viewerSwipeStep } from './imageViewerRules';

export interface ViewerImage {
  messageId: string;
  url: string;
  title: string;
  time: string;
}

type Props = {
  images: readonly ViewerImage[];
  startIndex: number;
  onClose: () => void;
};

type Gesture =
  | { kind: 'swipe'; x: number; y: number; dx: number; dy: number }
  | { kind: 'pinch'; startDistance: number; startZoom: number };

function distance(event: TouchEvent): number {
  const [a, b] = [event.touches[0], event.touches[1]];
  return Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
}

/** The chat's images full screen: arrows and swipes move, Escape or a click outside closes, a pinch zooms. */
export function ImageViewer({ images, startIndex, onClose }: Props) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(() => Math.max(0, Math.min(startIndex, images.length - 1)));
  const [zoom, setZoom] = useState(1);
  const [follow, setFollow] = useState(0);
  const gesture = useRef<Gesture | null>(null);
  const count = images.length;

  const move = (step: number) => {
    if (count === 0) return;
    setIndex((current) => (current + step + count) % count);
    setZoom(1);
    setFollow(0);
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
      else if (event.key === 'ArrowLeft') move(-1);
      else if (event.key === 'ArrowRight') move(1);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
    // `move` only reads the setters and the count.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [onClose, count]);

  // Neighbours are fetched ahead so moving shows them at once.
  useEffect(() => {
    if (count < 2) return;
    for (const step of [-1, 1]) {
      const neighbour = images[(index + step + count) % count];
      const image = new Image();
      image.src = neighbour.url;
    }
  }, [images, index, count]);

  if (count === 0) return null;
  const current = images[index];

  const onTouchStart = (event: TouchEvent) => {
    if (event.touches.length === 2) {
      gesture.current = { kind: 'pinch', startDistance: distance(event), startZoom: zoom };
    } else if (event.touches.length === 1) {
      gesture.current = { kind: 'swipe', x: event.touches[0].clientX, y: event.touches[0].clientY, dx: 0, dy: 0 };
    }
  };
  const onTouchMove = (event: TouchEvent) => {
    const active = gesture.current;
    if (!active) return;
    if (active.kind === 'pinch' && event.touches.length === 2) {
      setZoom(pinchZoom(active.startZoom, active.startDistance, distance(event)));
    } else if (active.kind === 'swipe' && event.touches.length === 1) {
      active.dx = event.touches[0].clientX - active.x;
      active.dy = event.touches[0].clientY - active.y;
      if (zoom === 1 && Math.abs(active.dx) > Math.abs(active.dy)) setFollow(viewerFollowOffset(active.dx));
    }
  };
  const onTouchEnd = () => {
    const active = gesture.current;
    gesture.current = null;
    setFollow(0);
    if (active?.kind !== 'swipe') return;
    const step = viewerSwipeStep(active.dx, active.dy, zoom);
    if (step !== 0) move(step);
  };

  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={current.title}
      className="fixed inset-0 z-50 flex flex-col items-center justify-center bg-black/90"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="absolute left-0 right-0 top-0 flex items-center justify-between p-3 text-sm text-white">
        <span>{count > 1 ? `${index + 1} / ${count}` : ''}</span>
        <span className="truncate px-2">{current.time}</span>
        <button
          type="button"
          aria-label={t('common.close', 'Close')}
          onClick={onClose}
          className="rounded-full p-2 hover:bg-white/10"
        >
          <X aria-hidden className="h-6 w-6" />
        </button>
      </div>
      {count > 1 ? (
        <button
          type="button"
          aria-label={t('chat.previousImage', 'Previous image')}
          onClick={() => move(-1)}
          className="absolute left-2 rounded-full p-2 text-white hover:bg-white/10"
        >
          <ChevronLeft aria-hidden className="h-8 w-8" />
        </button>
      ) : null}
      <img
        src={current.url}
        alt={current.title}
        onTouchStart={onTouchStart}
        onTouchMove={onTouchMove}
        onTouchEnd={onTouchEnd}
        style={{ transform: `translateX(${follow}px) scale(${zoom})` }}
        className="max-h-[85vh] max-w-[92vw] touch-none select-none object-contain transition-transform duration-75"
      />
      {count > 1 ? (
        <button
          type="button"
          aria-label={t('chat.nextImage', 'Next image')}
          onClick={() => move(1)}
          className="absolute right-2 rounded-full p-2 text-white hover:bg-white/10"
        >
          <ChevronRight aria-hidden className="h-8 w-8" />
        </button>
      ) : null}
    </div>
  );
}
