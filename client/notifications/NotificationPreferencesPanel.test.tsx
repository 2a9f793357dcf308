import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NotificationPermissionState } from '../foundation/host';
import { applyLanguage } from '../foundation/settings';
import { NotificationPreferencesPanel } from './NotificationPreferencesPanel';
import { ensureNotificationTexts } from './notificationTexts';
import { useNotificationPreferencesStore } from './preferences/notificationPreferencesStore';

const permission = vi.hoisted(() => ({ ensureNotificationPermission: vi.fn<() => Promise<string>>() }));
vi.mock('./permission/ensureNotificationPermission', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  ...permission,
}));

const KEY = 'notification-preferences-v1';
const storedState = () => JSON.parse(localStorage.getItem(KEY) ?? 'null')?.state;

beforeAll(async () => {
  await applyLanguage('en');
  await ensureNotificationTexts('en');
});

beforeEach(() => {
  localStorage.clear();
  useNotificationPreferencesStore.getState().reset();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  permission.ensureNotificationPermission.mockReset();
});

describe('NotificationPreferencesPanel', () => {
  it('counts the enabled channels and stores a flipped channel at once', () => {
    render(<NotificationPreferencesPanel />);
    expect(screen.getByText('Enabled channels: 5/5')).toBeTruthy();

    fireEvent.click(screen.getByRole('switch', { name: 'Wallet' }));
    fireEvent.click(screen.getByRole('switch', { name: 'System' }));

    expect(screen.getByText('Enabled channels: 3/5')).toBeTruthy();
    expect(screen.getByRole('switch', { name: 'Wallet' }).getAttribute('aria-checked')).toBe('false');
    expect(storedState().channelPreferences).toEqual({
      chat: true,
      wallet: false,
      orders: true,
      work: true,
      system: false,
    });
  });

  it('stores the global switch', () => {
    render(<NotificationPreferencesPanel />);
    fireEvent.click(screen.getByRole('switch', { name: 'Background notifications' }));
    expect(storedState().browserNotificationsEnabled).toBe(false);
  });

  it('edits quiet hours only while they are on, and stores the default for an invalid time', () => {
    render(<NotificationPreferencesPanel />);
    const start = screen.getByLabelText<HTMLInputElement>('Start');
    const end = screen.getByLabelText<HTMLInputElement>('End');
    expect([start.disabled, end.disabled]).toEqual([true, true]);

    fireEvent.click(screen.getByRole('switch', { name: 'Quiet hours' }));
    expect([start.disabled, end.disabled]).toEqual([false, false]);

    fireEvent.change(start, { target: { value: '23:15' } });
    fireEvent.change(end, { target: { value: '06:30' } });
    expect(storedState()).toMatchObject({ quietHoursEnabled: true, quietHoursStart: '23:15', quietHoursEnd: '06:30' });

    // A cleared (or unparsable) time field reports an empty value.
    fireEvent.change(start, { target: { value: '' } });
    fireEvent.change(end, { target: { value: '' } });
    expect(storedState()).toMatchObject({ quietHoursStart: '22:00', quietHoursEnd: '08:00' });
    expect([start.value, end.value]).toEqual(['22:00', '08:00']);
  });

  it.each<[string, { permission: NotificationPermission } | null, string, NotificationPermissionState, string]>([
    ['not requested, then granted', { permission: 'default' }, 'Not requested', 'granted', 'Granted'],
    ['not requested, then refused', { permission: 'default' }, 'Not requested', 'denied', 'Blocked'],
    ['blocked stays blocked', { permission: 'denied' }, 'Blocked', 'denied', 'Blocked'],
    ['no Notification interface, host grants', null, 'Unsupported', 'granted', 'Granted'],
    ['no Notification interface, refused', null, 'Unsupported', 'denied', 'Unsupported'],
  ])('permission: %s', async (_name, browser, before, answer, after) => {
    vi.stubGlobal('Notification', browser ?? undefined);
    permission.ensureNotificationPermission.mockResolvedValue(answer);
    render(<NotificationPreferencesPanel />);
    expect(screen.getByRole('status').textContent).toBe(`Browser permission: ${before}`);

    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Enable browser notifications' }));
    });
    expect(permission.ensureNotificationPermission).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('status').textContent).toBe(`Browser permission: ${after}`);
  });
});
