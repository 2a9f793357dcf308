import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getHistoryPerfSnapshot, resetHistoryPerf } from './historyPerf';
import { deleteMessageOnService, fetchHistoryPage, patchMessage, postMessage } from './messageApi';

const flags = vi.hoisted(() => ({ chat_delta_sync: true }) as Record<string, boolean>);
const http = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), patch: vi.fn(), delete: vi.fn() }));

vi.mock('../../foundation/config', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  isChatFlagEnabled: (name: string) => flags[name] ?? true,
}));
vi.mock('../../foundation/http', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  apiClient: http,
}));

beforeEach(() => {
  for (const method of Object.values(http)) method.mockReset();
  resetHistoryPerf();
});

describe('fetchHistoryPage', () => {
  it.each([
    ['delta sync on sends afterMessageId', true, 'm 1', { limit: 50, offset: 0, afterMessageId: 'm 1' }, 'delta'],
    ['delta sync off never sends it', false, 'm 1', { limit: 50, offset: 0 }, 'offset'],
    ['no after id, no parameter', true, null, { limit: 50, offset: 0 }, 'offset'],
  ])('%s', async (_name, deltaSync, after, params, mode) => {
    flags.chat_delta_sync = deltaSync;
    http.get.mockResolvedValueOnce({ data: { success: true, data: [{ id: 'é' }] } });
    await fetchHistoryPage('chat/1', { limit: 50, offset: 0, afterMessageId: after });
    expect(http.get).toHaveBeenCalledWith('/chats/chat%2F1/messages', { params });
    const snapshot = getHistoryPerfSnapshot();
    expect(snapshot[mode as 'delta' | 'offset']).toMatchObject({ count: 1, lastMessageCount: 1, sampleCount: 1 });
    // {"success":true,"data":[{"id":"é"}]} is 36 characters, "é" taking two bytes in UTF-8.
    expect(snapshot[mode as 'delta' | 'offset'].lastBytes).toBe(37);
  });

  it("records the service's mode when it names one", async () => {
    http.get.mockResolvedValueOnce({ data: { success: true, data: [], pagination: { mode: 'delta' } } });
    await fetchHistoryPage('c1', { limit: 50, offset: 0 });
    expect(getHistoryPerfSnapshot().delta.count).toBe(1);
    expect(getHistoryPerfSnapshot().offset.count).toBe(0);
  });
});

describe('postMessage', () => {
  it('carries the idempotency key as a header', async () => {
    http.post.mockResolvedValueOnce({ data: { success: true, data: { id: 's1' } } });
    await postMessage('chat/1', { content: 'hi' }, 'key-1');
    expect(http.post).toHaveBeenCalledWith(
      '/chats/chat%2F1/messages',
      { content: 'hi' },
      { headers: { 'Idempotency-Key': 'key-1' } },
    );
  });
});

describe('answers without the record', () => {
  it.each([
    [
      'a send',
      () => postMessage('c1', { content: 'hi' }, 'k'),
      http.post,
      { success: false, error: 'Forbidden', message: 'Not a member' },
    ],
    ['an edit', () => patchMessage('m1', 'hi'), http.patch, { success: true, data: null }],
    ['a delete', () => deleteMessageOnService('m1'), http.delete, { success: false, error: 'Message not found' }],
  ])('reject %s with the service answer kept', async (_name, run, method, body) => {
    method.mockResolvedValueOnce({ data: body });
    const failure = await run().then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toMatchObject({ name: 'MessageRequestFailed', body });
  });
});
