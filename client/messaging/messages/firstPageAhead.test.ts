import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FIRST_PAGE_AHEAD_MS, forgetPagesAhead, requestFirstPageAhead, takeFirstPageAhead } from './firstPageAhead';

const api = vi.hoisted(() => ({ fetchHistoryPage: vi.fn() }));
vi.mock('./messageApi', () => api);

const answer = { success: true, data: [] };

beforeEach(() => {
  forgetPagesAhead();
  api.fetchHistoryPage.mockReset();
  api.fetchHistoryPage.mockResolvedValue(answer);
});

describe('the first page asked for ahead', () => {
  it('leaves at once and serves one first load of the same size', async () => {
    requestFirstPageAhead('c1', 50, 1_000);
    expect(api.fetchHistoryPage).toHaveBeenCalledWith('c1', { limit: 50, offset: 0 });
    await expect(takeFirstPageAhead('c1', 50, 1_100)).resolves.toBe(answer);
    expect(takeFirstPageAhead('c1', 50, 1_200)).toBeNull();
  });

  it.each<[string, string, number, number]>([
    ['another chat', 'c2', 50, 1_100],
    ['another page size', 'c1', 20, 1_100],
    ['an answer too old to trust', 'c1', 50, 1_000 + FIRST_PAGE_AHEAD_MS],
  ])('serves no load for %s', (_name, chatId, limit, now) => {
    requestFirstPageAhead('c1', 50, 1_000);
    expect(takeFirstPageAhead(chatId, limit, now)).toBeNull();
  });

  it('is asked for once while a request is fresh, and again once it is not', () => {
    requestFirstPageAhead('c1', 50, 1_000);
    requestFirstPageAhead('c1', 50, 1_500);
    expect(api.fetchHistoryPage).toHaveBeenCalledTimes(1);
    requestFirstPageAhead('c1', 50, 1_000 + FIRST_PAGE_AHEAD_MS);
    expect(api.fetchHistoryPage).toHaveBeenCalledTimes(2);
  });

  it('hands a failure to the load that takes it, and to nobody otherwise', async () => {
    api.fetchHistoryPage.mockRejectedValue(new Error('network down'));
    requestFirstPageAhead('c1', 50, 1_000);
    requestFirstPageAhead('c2', 50, 1_000);
    await expect(takeFirstPageAhead('c1', 50, 1_100)).rejects.toThrow('network down');
    // c2's failure is never taken; an unhandled rejection would fail the run.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
