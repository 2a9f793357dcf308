// Which tabs of a strip are less than 95 % visible: they are listed behind
// the strip's "+" button. Intersection observation reports changes as they
// happen, so nothing is measured on render.
import { useEffect, useRef, useState, type RefObject } from 'react';

export const TAB_VISIBLE_RATIO = 0.95;

/** The ids (from `data-document-id`) of the strip's tabs that are not fully shown, in tab order. */
export function useTabOverflow(stripRef: RefObject<HTMLElement | null>, documentIds: readonly string[]): string[] {
  const [hidden, setHidden] = useState<string[]>([]);
  const order = useRef(documentIds);
  order.current = documentIds;
  const key = documentIds.join('\n');

  useEffect(() => {
    const strip = stripRef.current;
    if (!strip || typeof IntersectionObserver !== 'function') return;
    const partial = new Set<string>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const id = (entry.target as HTMLElement).dataset.documentId;
          if (!id) continue;
          if (entry.intersectionRatio < TAB_VISIBLE_RATIO) partial.add(id);
          else partial.delete(id);
        }
        const next = order.current.filter((id) => partial.has(id));
        setHidden((current) => (current.join('\n') === next.join('\n') ? current : next));
      },
      { root: strip, threshold: [0, TAB_VISIBLE_RATIO, 1] },
    );
    strip.querySelectorAll<HTMLElement>('[data-document-id]').forEach((tab) => observer.observe(tab));
    return () => observer.disconnect();
  }, [stripRef, key]);

  return hidden.filter((id) => documentIds.includes(id));
}
