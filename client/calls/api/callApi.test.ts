import { afterEach, describe, expect, it, vi } from 'vitest';
import * as callApi from './callApi';

const http = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn() }));
vi.mock('../../foundation/http', async (importOriginal) => ({ ...(await importOriginal<object>()), apiClient: http }));

afterEach(() => vi.restoreAllMocks());

describe('the call API', () => {
  it.each<[name: string, run: () => Promise<unknown>, method: 'get' | 'post', args: unknown[]]>([
    ['create or get', () => callApi.createOrGetChatCallSession('c/1'), 'post', ['/calls/chats/c%2F1/session', {}]],
    ['active call', () => callApi.getActiveCallForChat('c1'), 'get', ['/calls/chats/c1/active']],
    ['one session', () => callApi.getCallSession('k 1'), 'get', ['/calls/k%201']],
    ['join token', () => callApi.issueJoinToken('k1'), 'post', ['/calls/k1/join-token', {}]],
    ['TURN credentials', () => callApi.getTurnCredentials(), 'get', ['/auth/turn-credentials']],
    ['end', () => callApi.endCallSession('k1', 'manual_hangup'), 'post', ['/calls/k1/end', {}]],
  ])('%s answers the body as it came', async (_name, run, method, args) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const body = { success: true, data: { id: 'k1' } };
    http[method].mockResolvedValueOnce({ status: 200, data: body });
    await expect(run()).resolves.toBe(body);
    expect(http[method]).toHaveBeenCalledWith(...args);
  });

  it('writes who asked to end a session, without sending it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    http.post.mockResolvedValue({ status: 200, data: { success: true, data: null } });
    await callApi.endCallSession('k1');
    const [line] = warn.mock.calls[0] as [string];
    const prefix = '[CallAPI] endCallSession requested: ';
    expect(line.startsWith(prefix)).toBe(true);
    const entry = JSON.parse(line.slice(prefix.length)) as { callId: string; source: string; stack: string };
    expect(entry).toMatchObject({ callId: 'k1', source: 'unknown' });
    const frames = entry.stack.split('\n');
    expect(frames.length).toBeGreaterThan(0);
    expect(frames.length).toBeLessThanOrEqual(3);
    expect(entry.stack).not.toMatch(/endCallSession|callerFrames/);
    expect(http.post.mock.calls[0][1]).toEqual({});
  });
});
