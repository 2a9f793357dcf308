import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initialMessageState, useMessageStore } from '../messages/messageStore';
import { emptyWindow } from '../messages/windowMerge';
import { FIRST_PAGE_LIMIT, startFirstLoad, takeFirstLoad } from './chatWindowLifecycle';

vi.mock('../realtime/SocketProvider', () => ({ useSocketContext: () => ({}) }));
const ahead = vi.hoisted(() => ({ requestFirstPageAhead: vi.fn(), takeFirstPageAhead: vi.fn(() => null) }));
vi.mock('../messages/firstPageAhead', () => ahead);

const loadMessages = vi.fn(async () => undefined);

beforeEach(() => {
  loadMessages.mockClear();
  ahead.requestFirstPageAhead.mockClear();
  useMessageStore.setState({
    ...initialMessageState,
    loadMessages,
    hydrateMessagesFromCache: vi.fn(async () => false),
  } as never);
});

describe('first loads started ahead of the screen', () => {
  it('is taken over once, then the screen loads for itself', async () => {
    await startFirstLoad('c1', 1_000);
    await takeFirstLoad('c1', 2_000);
    expect(loadMessages).toHaveBeenCalledTimes(1);
    await takeFirstLoad('c1', 3_000);
    expect(loadMessages).toHaveBeenCalledTimes(2);
  });

  it('is forgotten when no screen takes it over in time', async () => {
    await startFirstLoad('c2', 1_000);
    await takeFirstLoad('c2', 11_000);
    expect(loadMessages).toHaveBeenCalledTimes(2);
  });

  it('is joined by a second start while it is fresh', async () => {
    await Promise.all([startFirstLoad('c3', 1_000), startFirstLoad('c3', 1_500)]);
    expect(loadMessages).toHaveBeenCalledTimes(1);
  });

  it.each<[string, number, number]>([
    ['an empty window asks the service for its first page at once, while the cache is read', 0, 1],
    ['a window already in memory asks for nothing ahead', 1, 0],
  ])('%s', (_name, inMemory, requests) => {
    const messages = Array.from({ length: inMemory }, (_, i) => ({ id: `m${i}` }));
    useMessageStore.setState({ chatWindows: { c4: { ...emptyWindow(), messages } } } as never);
    void startFirstLoad('c4', 1_000);
    expect(ahead.requestFirstPageAhead).toHaveBeenCalledTimes(requests);
    if (requests > 0) expect(ahead.requestFirstPageAhead).toHaveBeenCalledWith('c4', FIRST_PAGE_LIMIT);
  });
});
