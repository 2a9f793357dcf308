import { useRef } from 'react';

/** The previous array while every element is the same object, so memoised readers skip a redraw. */
export function useStableList<T>(next: readonly T[]): readonly T[] {
  const held = useRef(next);
  const previous = held.current;
  if (previous.length !== next.length || previous.some((item, index) => item !== next[index])) held.current = next;
  return held.current;
}
