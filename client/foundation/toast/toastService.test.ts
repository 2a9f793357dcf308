import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../session/authStore';
import {
  dismissToast,
  resetToasts,
  setToastPipeline,
  showError,
  showInfo,
  showSuccess,
  showToast,
  showWarning,
  subscribeToasts,
  type Toast,
} from './toastService';

let current: Toast[] = [];
let unsubscribe = () => {};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
  resetToasts();
  unsubscribe = subscribeToasts((toasts) => (current = toasts));
  for (const method of ['log', 'warn', 'error'] as const) vi.spyOn(console, method).mockImplementation(() => undefined);
});

afterEach(() => {
  unsubscribe();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('showToast', () => {
  it('answers the creation time as the id and lists toasts in creation order', () => {
    const first = showToast('Saved');
    vi.advanceTimersByTime(5);
    const second = showToast('Sent', 'success');
    expect([first, second]).toEqual(['1700000000000', '1700000000005']);
    expect(current.map((t) => [t.message, t.type, t.duration])).toEqual([
      ['Saved', 'info', 4000],
      ['Sent', 'success', 4000],
    ]);
  });

  it.each([
    ['default', undefined, 4000],
    ['custom', 1500, 1500],
  ])('removes a toast after its %s duration', (_name, duration, lifetime) => {
    showToast('Saved', 'info', duration);
    vi.advanceTimersByTime(lifetime - 1);
    expect(current).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(current).toHaveLength(0);
  });

  it.each([0, -1])('keeps a toast with duration %i until dismissed', (duration) => {
    const id = showToast('Saved', 'success', duration);
    vi.advanceTimersByTime(60 * 60 * 1000);
    expect(current).toHaveLength(1);
    dismissToast(id);
    expect(current).toHaveLength(0);
  });

  it('merges the background options and hands the toast to the pipeline', () => {
    const pipeline = vi.fn();
    setToastPipeline(pipeline);
    showToast('New message', 'info', 4000, undefined, 'Ann', undefined, {
      notifyInBackground: true,
      notificationTag: 'chat-1',
    });
    expect(pipeline).toHaveBeenCalledWith(
      expect.objectContaining({
        message: 'New message',
        title: 'Ann',
        notifyInBackground: true,
        notificationTag: 'chat-1',
      }),
    );
  });

  it('is not affected by a failing pipeline', () => {
    setToastPipeline(() => {
      throw new Error('no permission');
    });
    expect(() => showToast('Saved')).not.toThrow();
    setToastPipeline(() => Promise.reject(new Error('no permission')));
    showToast('Saved again');
    expect(current).toHaveLength(2);
  });

  it('does not de-duplicate the same text', () => {
    showToast('Saved');
    showToast('Saved');
    expect(current).toHaveLength(2);
  });
});

describe('dismissToast and subscribers', () => {
  it('removes only the first toast with the id; an unknown id notifies no one', () => {
    showToast('one', 'info', 0);
    showToast('two', 'info', 0); // same millisecond: same id
    const listener = vi.fn();
    const stop = subscribeToasts(listener);
    expect(listener).toHaveBeenCalledTimes(1);

    dismissToast('1700000000000');
    expect(current.map((t) => t.message)).toEqual(['two']);
    dismissToast('42');
    expect(listener).toHaveBeenCalledTimes(2);
    stop();
    showToast('three');
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('hands each subscriber its own copy of the list', () => {
    showToast('one');
    current.pop();
    const seen: Toast[][] = [];
    subscribeToasts((toasts) => seen.push(toasts))();
    expect(seen[0]).toHaveLength(1);
  });
});

describe('convenience set', () => {
  it.each([
    ['showError', showError, 'error', 5000, 'error', '[Toast] Error:'],
    ['showSuccess', showSuccess, 'success', 3000, 'log', '[Toast] Success:'],
    ['showInfo', showInfo, 'info', 3000, 'log', '[Toast] Info:'],
    ['showWarning', showWarning, 'warning', 4000, 'warn', '[Toast] Warning:'],
  ] as const)('%s', (_name, show, type, duration, method, prefix) => {
    show('Something happened');
    expect(current[0]).toMatchObject({ type, duration, message: 'Something happened' });
    expect(console[method]).toHaveBeenCalledWith(prefix, 'Something happened');
  });

  it('showError with logout signs the user out', () => {
    const logout = vi.fn();
    useAuthStore.setState({ logout });
    showError('Session expired', true);
    expect(current[0]).toMatchObject({ type: 'error', message: 'Session expired' });
    expect(console.log).toHaveBeenCalledWith('[Toast] Logging out user due to auth error');
    expect(logout).toHaveBeenCalledTimes(1);
  });
});
