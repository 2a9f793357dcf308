import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { initialMessageState, useMessageStore } from '../../messages/messageStore';
import type { Message } from '../../types';
import { testMessage } from './testMessage';
import { useMessageDeletion } from './useMessageDeletion';

const message = (id: string, userId: string): Message => testMessage(id, { userId });

const deleteMessage = vi.fn(async (_messageId: string) => undefined);
const onDeleted = vi.fn();

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useMessageStore.setState({ ...initialMessageState, deleteMessage } as never);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('deleting a message', () => {
  it('fades the message out before the service deletes it, then lets go of it as a target', async () => {
    const { result } = renderHook(() => useMessageDeletion('me', onDeleted));
    act(() => result.current.startDelete(message('m1', 'me')));
    expect(result.current.deleting.has('m1')).toBe(true);
    expect(deleteMessage).not.toHaveBeenCalled();
    await act(() => vi.runAllTimersAsync());
    expect(deleteMessage).toHaveBeenCalledWith('m1');
    expect(onDeleted).toHaveBeenCalledWith('m1');
  });

  it.each<[string, Message, () => void, { deleted: boolean; marked: boolean; logged: boolean }]>([
    [
      "someone else's message is left alone",
      message('m2', 'bob'),
      () => undefined,
      { deleted: false, marked: false, logged: false },
    ],
    [
      'a failed delete brings the message back and is logged',
      message('m1', 'me'),
      () => deleteMessage.mockRejectedValueOnce(new Error('Failed to delete message')),
      { deleted: false, marked: false, logged: true },
    ],
  ])('%s', async (_name, target, arrange, expected) => {
    arrange();
    const { result } = renderHook(() => useMessageDeletion('me', onDeleted));
    act(() => result.current.startDelete(target));
    await act(() => vi.runAllTimersAsync());
    expect(onDeleted.mock.calls.length > 0).toBe(expected.deleted);
    expect(result.current.deleting.has(target.id)).toBe(expected.marked);
    expect(vi.mocked(console.error).mock.calls.some(([text]) => text === '[ChatThread] Failed to delete message')).toBe(
      expected.logged,
    );
  });
});
