import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { testMessage } from './testMessage';
import { useMessageTranslation } from './useMessageTranslation';

const api = vi.hoisted(() => ({ translateMessageOnService: vi.fn() }));
const toasts = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../../messages/messageApi', async (importOriginal) => ({ ...(await importOriginal<object>()), ...api }));
vi.mock('../../../foundation/toast', async (importOriginal) => ({ ...(await importOriginal<object>()), ...toasts }));

const message = testMessage('m1', { content: 'hola' });

beforeEach(() => {
  vi.clearAllMocks();
  api.translateMessageOnService.mockImplementation(async (_id: string, targetLanguage: string) => ({
    translatedText: `hello (${targetLanguage})`,
    targetLanguage,
  }));
});

afterEach(cleanup);

async function toggleTimes(times: number) {
  const hook = renderHook(() => useMessageTranslation());
  for (let index = 0; index < times; index += 1) await act(() => hook.result.current.toggle(message));
  return hook.result.current;
}

describe("a message's translation", () => {
  it.each([
    ['untouched: nothing to show', 0, 'none', null, 0],
    ['toggled once: asked for and shown', 1, 'shown', { state: 'shown', text: 'hello (en)' }, 1],
    ['toggled twice: hidden, the result kept', 2, 'kept', null, 1],
    [
      'toggled three times: the kept result shown again without asking',
      3,
      'shown',
      { state: 'shown', text: 'hello (en)' },
      1,
    ],
  ])('%s', async (_name, times, sheet, bubble, requests) => {
    const view = await toggleTimes(times);
    expect(view.sheetView('m1')).toBe(sheet);
    expect(view.bubbleView('m1')).toEqual(bubble);
    expect(api.translateMessageOnService).toHaveBeenCalledTimes(requests);
  });

  it('is drawn as loading while asked for, and a second toggle meanwhile asks nothing more', async () => {
    let answer: (value: { translatedText: string }) => void = () => undefined;
    api.translateMessageOnService.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const { result } = renderHook(() => useMessageTranslation());
    let first: Promise<void> = Promise.resolve();
    act(() => {
      first = result.current.toggle(message);
    });
    expect(result.current.sheetView('m1')).toBe('loading');
    expect(result.current.bubbleView('m1')).toEqual({ state: 'loading' });
    await act(() => result.current.toggle(message));
    await act(async () => {
      answer({ translatedText: 'hello' });
      await first;
    });
    expect(api.translateMessageOnService).toHaveBeenCalledTimes(1);
    expect(result.current.bubbleView('m1')).toEqual({ state: 'shown', text: 'hello' });
  });

  it('shows a failure for four seconds and offers the translation again', async () => {
    api.translateMessageOnService.mockRejectedValueOnce(new Error('translator down'));
    const view = await toggleTimes(1);
    expect(toasts.showToast).toHaveBeenCalledWith('translator down', 'error', 4000);
    expect([view.sheetView('m1'), view.bubbleView('m1')]).toEqual(['none', null]);
  });
});
