import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getHistoryPerfSnapshot, resetHistoryPerf } from './historyPerf';
import { fetchHistoryPage } from './messageApi';

const flags = vi.hoisted(() => ({ chat_delta_sync: true }) as Record<string, boolean>);
const http = vi.hoisted(() => ({ get: vi.fn() }));

vi.mock('../../foundation/config', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  isChatFlagEnabled: (name: string) => flags[name] ?? true,
}));
vi.mock('../../foundation/http', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  apiClient: http,
}));

beforeEach(() => {
  http.get.mockReset();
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
