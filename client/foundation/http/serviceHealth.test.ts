import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createHealthMonitor, HEALTH_CHECK_INTERVAL_MS, useServiceHealthStore } from './serviceHealth';

const API = 'http://api.test';
type Answer = number | 'network' | 'hang';

/** A fetch answering each health path from its own queue (the last entry repeats). */
function fakeFetch(answers: { status?: Answer[]; health?: Answer[] }) {
  const queues: Record<string, Answer[]> = {
    [`${API}/health/status`]: answers.status ?? [],
    [`${API}/health`]: answers.health ?? [],
  };
  const fetch = vi.fn((input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const queue = queues[String(input)];
    const answer = queue.length > 1 ? queue.shift()! : queue[0];
    if (answer === undefined) throw new Error(`unexpected ${String(input)}`);
    if (answer === 'network') return Promise.reject(new TypeError('Failed to fetch'));
    if (answer === 'hang') {
      return new Promise((_resolve, reject) => {
        init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    }
    return Promise.resolve(new Response(JSON.stringify({ status: 'ok', version: '1.0' }), { status: answer }));
  });
  const paths = () => fetch.mock.calls.map(([input]) => String(input).slice(API.length));
  return { fetch, paths };
}

const health = () => useServiceHealthStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
  health().reset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('health check', () => {
  it.each([
    ['status document', { status: [200] }, ['/health/status'], true, { status: 'ok', version: '1.0' }],
    [
      'status refused, health up',
      { status: [403], health: [200] },
      ['/health/status', '/health'],
      true,
      { status: 'ok' },
    ],
    [
      'status failing, health down',
      { status: [500], health: [503] },
      ['/health/status', '/health'],
      false,
      { status: 'degraded' },
    ],
    ['network failure', { status: ['network'] as Answer[] }, ['/health/status'], false, { status: 'offline' }],
  ])('%s', async (_name, answers, paths, isOnline, snapshot) => {
    const transport = fakeFetch(answers);
    await createHealthMonitor({ apiUrl: API, fetch: transport.fetch }).check();

    expect(transport.paths()).toEqual(paths);
    expect(health()).toMatchObject({ isOnline, isChecking: false, lastCheckedAt: Date.now(), snapshot });
    expect(health().snapshot?.clientFlags).toMatchObject({ chat_delta_sync: expect.any(Boolean) });
    expect(transport.fetch.mock.calls[0][1]).toMatchObject({ cache: 'no-store' });
  });

  it.each([401, 403])('after "/health/status" answers %i, later checks go straight to "/health"', async (refusal) => {
    const transport = fakeFetch({ status: [refusal], health: [200] });
    const monitor = createHealthMonitor({ apiUrl: API, fetch: transport.fetch });
    await monitor.check();
    await monitor.check();
    await monitor.check();
    expect(transport.paths()).toEqual(['/health/status', '/health', '/health', '/health']);
  });

  it('keeps asking "/health/status" after other failures', async () => {
    const transport = fakeFetch({ status: [500, 200], health: [200] });
    const monitor = createHealthMonitor({ apiUrl: API, fetch: transport.fetch });
    await monitor.check();
    await monitor.check();
    expect(transport.paths()).toEqual(['/health/status', '/health', '/health/status']);
  });

  it('the forbidden-status memory is per monitor', async () => {
    const transport = fakeFetch({ status: [403, 200], health: [200] });
    await createHealthMonitor({ apiUrl: API, fetch: transport.fetch }).check();
    await createHealthMonitor({ apiUrl: API, fetch: transport.fetch }).check();
    expect(transport.paths()).toEqual(['/health/status', '/health', '/health/status']);
  });

  it('gives up after 4 seconds over both requests', async () => {
    const transport = fakeFetch({ status: ['hang'] });
    const check = createHealthMonitor({ apiUrl: API, fetch: transport.fetch }).check();
    await vi.advanceTimersByTimeAsync(3_999);
    expect(health().isChecking).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await check;
    expect(health()).toMatchObject({ isOnline: false, isChecking: false, snapshot: { status: 'offline' } });
    expect(health().lastCheckedAt).toBe(Date.now());
  });

  it('reports offline without asking when the browser is offline', async () => {
    const transport = fakeFetch({ status: [200] });
    await createHealthMonitor({ apiUrl: API, fetch: transport.fetch, isBrowserOnline: () => false }).check();
    expect(transport.fetch).not.toHaveBeenCalled();
    expect(health()).toMatchObject({ isOnline: false, snapshot: { status: 'offline' }, lastCheckedAt: Date.now() });
  });
});

describe('health monitor', () => {
  it('checks at start, every 60 seconds, and stops cleanly', async () => {
    const transport = fakeFetch({ status: [200] });
    const stop = createHealthMonitor({ apiUrl: API, fetch: transport.fetch }).start();
    await vi.advanceTimersByTimeAsync(0);
    expect(transport.fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(HEALTH_CHECK_INTERVAL_MS - 1);
    expect(transport.fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(transport.fetch).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(5 * HEALTH_CHECK_INTERVAL_MS);
    expect(transport.fetch).toHaveBeenCalledTimes(2);
  });

  it('follows the browser going offline at once and checks when it is back online', async () => {
    let browserOnline = true;
    const transport = fakeFetch({ status: [200] });
    const stop = createHealthMonitor({
      apiUrl: API,
      fetch: transport.fetch,
      isBrowserOnline: () => browserOnline,
    }).start();
    await vi.advanceTimersByTimeAsync(0);
    expect(health().isOnline).toBe(true);

    browserOnline = false;
    window.dispatchEvent(new Event('offline'));
    expect(health().isOnline).toBe(false);
    expect(transport.fetch).toHaveBeenCalledTimes(1);

    browserOnline = true;
    window.dispatchEvent(new Event('online'));
    expect(health().isOnline).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(transport.fetch).toHaveBeenCalledTimes(2);
    stop();
  });
});
