import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NotificationAdapter, NotificationPermissionState } from '../../foundation/host';
import type { RuntimeKind } from '../../foundation/runtime';
import { createPermissionRequester, type BrowserNotificationApi } from './ensureNotificationPermission';

/** An adapter whose permission requests stay open until the test answers them. */
function pendingAdapter() {
  const answers: Array<{ resolve: (state: NotificationPermissionState) => void; reject: (error: unknown) => void }> =
    [];
  const requestPermission = vi.fn(
    () => new Promise<NotificationPermissionState>((resolve, reject) => answers.push({ resolve, reject })),
  );
  const adapter: NotificationAdapter = { requestPermission, show: vi.fn(async () => undefined) };
  return { adapter, requestPermission, answers };
}

function setup(runtime: RuntimeKind, browser: BrowserNotificationApi | null = { permission: 'default' }) {
  const fake = pendingAdapter();
  const ensure = createPermissionRequester({
    runtime: () => runtime,
    adapter: fake.adapter,
    browserNotifications: () => browser,
  });
  return { ...fake, ensure };
}

afterEach(() => vi.restoreAllMocks());

describe('ensureNotificationPermission', () => {
  it.each<[RuntimeKind]>([['web'], ['desktop'], ['mobile-android']])(
    '%s: concurrent callers share one request and its answer',
    async (runtime) => {
      const { ensure, requestPermission, answers } = setup(runtime);
      const first = ensure();
      const second = ensure();
      expect(second).toBe(first);
      expect(requestPermission).toHaveBeenCalledTimes(1);
      answers[0].resolve('granted');
      await expect(Promise.all([first, second])).resolves.toEqual(['granted', 'granted']);
    },
  );

  it('asks again once the shared request has settled', async () => {
    const { ensure, requestPermission, answers } = setup('desktop');
    const dismissed = ensure();
    answers[0].resolve('default');
    await expect(dismissed).resolves.toBe('default');

    const retried = ensure();
    expect(requestPermission).toHaveBeenCalledTimes(2);
    answers[1].resolve('granted');
    await expect(retried).resolves.toBe('granted');
  });

  it('answers "denied" to every waiting caller when the request fails, and logs it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { ensure, answers } = setup('desktop');
    const callers = [ensure(), ensure()];
    const failure = new Error('plug-in gone');
    answers[0].reject(failure);
    await expect(Promise.all(callers)).resolves.toEqual(['denied', 'denied']);
    expect(warn).toHaveBeenCalledWith('[Toast] Notification permission request failed:', failure);
  });

  it.each<[string, BrowserNotificationApi | null, NotificationPermissionState]>([
    ['a browser without notifications', null, 'denied'],
    ['a permission already granted', { permission: 'granted' }, 'granted'],
    ['a permission already refused', { permission: 'denied' }, 'denied'],
  ])('in a web page, %s is answered without asking', async (_name, browser, expected) => {
    const { ensure, requestPermission } = setup('web', browser);
    await expect(ensure()).resolves.toBe(expected);
    expect(requestPermission).not.toHaveBeenCalled();
  });

  it('the desktop app asks its adapter even where the page has no Notification interface', async () => {
    const { ensure, requestPermission, answers } = setup('desktop', null);
    const answer = ensure();
    expect(requestPermission).toHaveBeenCalledTimes(1);
    answers[0].resolve('granted');
    await expect(answer).resolves.toBe('granted');
  });
});
