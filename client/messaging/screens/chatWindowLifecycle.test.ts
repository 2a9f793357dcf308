import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initialMessageState, useMessageStore } from '../messages/messageStore';
import { startFirstLoad, takeFirstLoad } from './chatWindowLifecycle';

vi.mock('../realtime/SocketProvider', () => ({ useSocketContext: () => ({}) }));

const loadMessages = vi.fn(async () => undefined);

beforeEach(() => {
  loadMessages.mockClear();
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
});
