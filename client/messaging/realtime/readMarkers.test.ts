import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createReadMarkerBatcher } from './readMarkers';

describe('read-marker batcher', () => {
  let post: ReturnType<typeof vi.fn<(chatId: string) => Promise<void>>>;
  let batching: boolean;

  beforeEach(() => {
    vi.useFakeTimers();
    batching = true;
    post = vi.fn<(chatId: string) => Promise<void>>(async () => undefined);
  });
  afterEach(() => vi.useRealTimers());

  const make = () => createReadMarkerBatcher({ post, batching: () => batching });

  it('sends one request per chat per 300 ms window, all chats together', async () => {
    const batcher = make();
    const first = batcher.markRead('a');
    vi.advanceTimersByTime(200);
    const second = batcher.markRead('a');
    batcher.markRead('b');
    expect(second).toBe(first);
    vi.advanceTimersByTime(99);
    expect(post).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(post.mock.calls.map(([chatId]) => chatId)).toEqual(['a', 'b']);
    await expect(first).resolves.toBeUndefined();
    expect(batcher.pendingChatIds()).toEqual([]);

    // A call after the flush opens a new window.
    batcher.markRead('a');
    vi.advanceTimersByTime(300);
    expect(post).toHaveBeenCalledTimes(3);
  });

  it('fails only the entry whose request failed', async () => {
    post.mockImplementation(async (chatId) => {
      if (chatId === 'bad') throw new Error('nope');
    });
    const batcher = make();
    const good = batcher.markRead('good');
    const bad = batcher.markRead('bad');
    vi.advanceTimersByTime(300);
    await expect(good).resolves.toBeUndefined();
    await expect(bad).rejects.toThrow('nope');
  });

  it('sends at once, every time, with batching off', () => {
    batching = false;
    const batcher = make();
    batcher.markRead('a');
    batcher.markRead('a');
    expect(post).toHaveBeenCalledTimes(2);
    expect(batcher.pendingChatIds()).toEqual([]);
  });
});
