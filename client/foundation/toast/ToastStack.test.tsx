import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetToasts, showToast } from './toastService';
import { ToastStack } from './ToastStack';

// The cards are a module of their own, fetched with the first toast; a busy
// machine may take longer than the default second to load it.
const LOADED = { timeout: 5000 };

beforeEach(() => {
  resetToasts();
  render(<ToastStack />);
});

afterEach(cleanup);

describe('ToastStack', () => {
  it.each([
    ['with a click action', true, true],
    ['without a click action', false, false],
  ])('draws the action label only %s', async (_name, clickable, drawn) => {
    act(() => {
      showToast('Order shipped', 'info', 0, clickable ? () => undefined : undefined, 'Orders', 'Open order');
    });
    expect(await screen.findByText('Orders', undefined, LOADED)).toBeTruthy();
    expect(screen.queryByText('Open order') !== null).toBe(drawn);
  });

  it.each([
    ['the body runs the action and dismisses', 'Order shipped', 1],
    ['the close button only dismisses', 'Close', 0],
  ])('clicking %s', async (_name, target, runs) => {
    const onClick = vi.fn();
    act(() => {
      showToast('Order shipped', 'success', 0, onClick);
    });
    await screen.findByText('Order shipped', undefined, LOADED);
    fireEvent.click(target === 'Close' ? screen.getByRole('button', { name: 'Close' }) : screen.getByText(target));
    expect(onClick).toHaveBeenCalledTimes(runs);
    expect(screen.queryByText('Order shipped')).toBeNull();
  });
});
