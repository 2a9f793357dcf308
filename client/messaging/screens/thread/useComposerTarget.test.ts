import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { initialMessageState, useMessageStore } from '../../messages/messageStore';
import type { Message } from '../../types';
import { testMessage } from './testMessage';
import { useComposerTarget } from './useComposerTarget';

const mine = testMessage('mine', { userId: 'me' });
const theirs = testMessage('theirs', { userId: 'bob' });
const inWindow = new Map([mine, theirs].map((entry) => [entry.id, entry]));

type Hook = ReturnType<typeof useComposerTarget>;

const sendMessage = vi.fn(async () => mine);
const updateMessage = vi.fn(async () => undefined);

function renderTarget(messagesById: ReadonlyMap<string, Message> = inWindow) {
  return renderHook(({ byId }) => useComposerTarget('c1', 'me', byId), { initialProps: { byId: messagesById } });
}

beforeEach(() => {
  vi.clearAllMocks();
  useMessageStore.setState({ ...initialMessageState, sendMessage, updateMessage } as never);
});

afterEach(cleanup);

describe('the composer target', () => {
  it.each<[string, ((hook: Hook) => void)[], { replyToId: string | null; editId: string | null }]>([
    ['a reply is chosen', [(h) => h.startReply(theirs)], { replyToId: 'theirs', editId: null }],
    [
      'an edit replaces a reply',
      [(h) => h.startReply(theirs), (h) => h.startEdit(mine)],
      { replyToId: null, editId: 'mine' },
    ],
    [
      'a reply replaces an edit',
      [(h) => h.startEdit(mine), (h) => h.startReply(theirs)],
      { replyToId: 'theirs', editId: null },
    ],
    [
      "someone else's message is not edited, and the reply stays",
      [(h) => h.startReply(mine), (h) => h.startEdit(theirs)],
      { replyToId: 'mine', editId: null },
    ],
    [
      'cancelling a reply leaves an edit alone',
      [(h) => h.startEdit(mine), (h) => h.cancelReply()],
      { replyToId: null, editId: 'mine' },
    ],
    [
      'cancelling an edit leaves a reply alone',
      [(h) => h.startReply(theirs), (h) => h.cancelEdit()],
      { replyToId: 'theirs', editId: null },
    ],
    [
      'a deleted target is dropped',
      [(h) => h.startEdit(mine), (h) => h.forget('mine')],
      { replyToId: null, editId: null },
    ],
    [
      "another message's deletion keeps the target",
      [(h) => h.startReply(theirs), (h) => h.forget('mine')],
      { replyToId: 'theirs', editId: null },
    ],
  ])('%s', (_name, steps, expected) => {
    const { result } = renderTarget();
    for (const step of steps) act(() => step(result.current));
    expect({ replyToId: result.current.replyToId, editId: result.current.editTarget?.id ?? null }).toEqual(expected);
  });

  it.each<[string, (hook: Hook) => void, ReadonlyMap<string, Message>, () => void]>([
    [
      'an edit updates the message',
      (h) => h.startEdit(mine),
      inWindow,
      () => expect(updateMessage).toHaveBeenCalledWith('mine', 'text'),
    ],
    [
      'a reply is sent as the answer',
      (h) => h.startReply(theirs),
      inWindow,
      () => expect(sendMessage).toHaveBeenCalledWith('c1', 'text', 'theirs'),
    ],
    [
      'a reply whose message left the window is sent as a new message',
      (h) => h.startReply(theirs),
      new Map([[mine.id, mine]]),
      () => expect(sendMessage).toHaveBeenCalledWith('c1', 'text', null),
    ],
  ])('submitting: %s, and the target is done with', async (_name, choose, messagesById, check) => {
    const { result } = renderTarget(messagesById);
    act(() => choose(result.current));
    await act(() => result.current.submit('text'));
    check();
    expect(sendMessage.mock.calls.length + updateMessage.mock.calls.length).toBe(1);
    expect([result.current.replyToId, result.current.editTarget]).toEqual([null, undefined]);
  });

  it.each<[string, (hook: Hook) => void, () => void]>([
    [
      'edit',
      (h) => h.startEdit(mine),
      () => updateMessage.mockRejectedValueOnce(new Error('Failed to update message')),
    ],
    [
      'reply',
      (h) => h.startReply(theirs),
      () => sendMessage.mockRejectedValueOnce(new Error('Failed to send message')),
    ],
  ])('a failed %s passes the failure on and keeps the target for another try', async (kind, choose, fail) => {
    const { result } = renderTarget();
    act(() => choose(result.current));
    fail();
    await expect(act(() => result.current.submit('text'))).rejects.toThrow(/^Failed to/);
    expect(result.current.replyToId ?? result.current.editTarget?.id).toBe(kind === 'edit' ? 'mine' : 'theirs');
  });
});
