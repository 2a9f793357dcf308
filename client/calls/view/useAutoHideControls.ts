// The touch layout's controls fade out a while after the last touch and come
// back with the next one.
import { useCallback, useEffect, useRef, useState } from 'react';

export const CONTROLS_HIDE_AFTER_MS = 3500;

export function useAutoHideControls(): { visible: boolean; onTouch: () => void } {
  const [visible, setVisible] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const onTouch = useCallback(() => {
    setVisible(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setVisible(false), CONTROLS_HIDE_AFTER_MS);
  }, []);

  useEffect(() => {
    onTouch();
    return () => {
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, [onTouch]);

  return { visible, onTouch };
}
