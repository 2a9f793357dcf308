import { describe, expect, it } from 'vitest';
import { renderHook, waitFor } from '@testing-library/react';
import { FIRST_PAINT_MESSAGES, useFirstPaintSlice } from './firstPaint';

const numbers = (count: number) => Array.from({ length: count }, (_, i) => i);

describe('useFirstPaintSlice', () => {
  it('draws the newest messages first and the whole window a frame later', async () => {
    const window = numbers(50);
    const { result } = renderHook(() => useFirstPaintSlice(window));
    expect(result.current).toEqual(window.slice(-FIRST_PAINT_MESSAGES));
    await waitFor(() => expect(result.current).toBe(window));
  });

  it('draws a short window whole at once', () => {
    const window = numbers(FIRST_PAINT_MESSAGES);
    const { result } = renderHook(() => useFirstPaintSlice(window));
    expect(result.current).toBe(window);
  });

  it('never shortens the list again once a chat has been painted', async () => {
    const { result, rerender } = renderHook(({ list }) => useFirstPaintSlice(list), {
      initialProps: { list: numbers(0) },
    });
    rerender({ list: numbers(3) });
    await new Promise((resolve) => setTimeout(resolve, 100));
    const grown = numbers(FIRST_PAINT_MESSAGES + 10);
    rerender({ list: grown });
    expect(result.current).toBe(grown);
  });
});
