// A chat opens scrolled to its end, so on its first paint the older messages
// of the window would be drawn out of sight. Drawing only the newest ones
// first puts the latest text on screen sooner; the rest follow a frame later.
import { useEffect, useState } from 'react';

/** How many of the newest messages a chat's first paint draws. */
export const FIRST_PAINT_MESSAGES = 15;

/**
 * The messages to draw: the newest FIRST_PAINT_MESSAGES until the first
 * paint of a non-empty list is on screen, then all of them for good, so that
 * later arrivals never shorten the list again.
 */
export function useFirstPaintSlice<T>(messages: readonly T[]): readonly T[] {
  const [whole, setWhole] = useState(false);
  const partial = !whole && messages.length > FIRST_PAINT_MESSAGES;
  const painted = !whole && messages.length > 0;
  useEffect(() => {
    if (!painted) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // After the frame that shows the first part, not before it.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setWhole(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [painted]);
  return partial ? messages.slice(-FIRST_PAINT_MESSAGES) : messages;
}
