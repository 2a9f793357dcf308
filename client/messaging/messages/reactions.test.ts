import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MessageMetadata, MessageWire } from '../types';
import { useMessageStore } from './messageStore';
import { isReactionPending, readReactions, toggleReaction } from './reactions';

const api = vi.hoisted(() => ({ addReaction: vi.fn(), removeReaction: vi.fn() }));
vi.mock('./messageApi', async (importOriginal) => ({ ...(await importOriginal<object>()), ...api }));

const stored = (metadata: MessageMetadata): MessageWire => ({
  id: 'm1',
  chatId: 'c1',
  userId: 'u',
  content: 'x',
  createdAt: '2024-01-01T00:00:00Z',
  metadata,
});

beforeEach(() => {
  vi.clearAllMocks();
  useMessageStore.getState().reset();
  useMessageStore.getState().addMessage(stored({ reactions: [{ emoji: '👍', count: 2, reactedByMe: true }] }));
});

describe('readReactions', () => {
  it('drops entries without an emoji and reads a missing or non-positive count as 1', () => {
    expect(
      readReactions({
        reactions: [{ emoji: '🔥', count: 0 }, { count: 3 }, { emoji: '', count: 1 }, { emoji: '😂' }] as never,
      }),
    ).toEqual([
      { emoji: '🔥', count: 1, reactedByMe: false },
      { emoji: '😂', count: 1, reactedByMe: false },
    ]);
  });
});

describe('toggleReaction', () => {
  it.each([
    ['removes an emoji the user reacted with', '👍', api.removeReaction, api.addReaction],
    ['adds any other', '🔥', api.addReaction, api.removeReaction],
  ])('%s and takes the returned metadata', async (_name, emoji, used, unused) => {
    const metadata = { reactions: [{ emoji: '🔥', count: 1, reactedByMe: true }] };
    used.mockResolvedValueOnce(stored(metadata));
    const message = useMessageStore.getState().getMessagesForChat('c1')[0];
    expect(await toggleReaction(message, emoji)).toBe(true);
    expect(used).toHaveBeenCalledWith('m1', emoji);
    expect(unused).not.toHaveBeenCalled();
    expect(useMessageStore.getState().getMessagesForChat('c1')[0].metadata).toEqual(metadata);
  });

  it('sends one request per message at a time and frees the message after a failure', async () => {
    let fail!: (error: Error) => void;
    api.addReaction.mockImplementationOnce(() => new Promise((_resolve, reject) => (fail = reject)));
    const message = useMessageStore.getState().getMessagesForChat('c1')[0];
    const first = toggleReaction(message, '🔥');
    expect(await toggleReaction(message, '😂')).toBe(false);
    expect(isReactionPending('m1')).toBe(true);
    fail(new Error('nope'));
    await expect(first).rejects.toThrow('nope');
    expect(isReactionPending('m1')).toBe(false);
    expect(api.addReaction).toHaveBeenCalledTimes(1);
  });
});
