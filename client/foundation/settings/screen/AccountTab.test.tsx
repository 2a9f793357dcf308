import { describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { HttpError, type HttpResponse } from '../../http';
import { useAuthStore, type User } from '../../session';
import type { BiometricUnlock } from '../../session/hostServices';
import { settingsScreenFixture } from './settingsScreenFixture';
import { AccountTab, type AccountTabDeps } from './AccountTab';

const ok = <T,>(data: T): HttpResponse<T> => ({ status: 200, data, headers: new Headers() });
const offline = () => new HttpError('ERR_NETWORK', { method: 'GET', url: '/auth/me' });

const shown = settingsScreenFixture();

function signIn(user: Partial<User>) {
  useAuthStore.setState({
    user: { id: 'u1', email: '', username: '', role: 'user', ...user },
    token: 't',
    isAuthenticated: true,
  });
}

function deps(overrides: Partial<AccountTabDeps> = {}) {
  const http = {
    get: vi.fn(async (): Promise<HttpResponse<unknown>> => {
      throw offline();
    }),
    patch: vi.fn(async () => ok({ success: true })),
    delete: vi.fn(async () => ok({ success: true, data: { userId: 'u1' } })),
  };
  return { http, biometrics: null, confirm: vi.fn(() => true), ...overrides } as AccountTabDeps & {
    http: typeof http;
    confirm: ReturnType<typeof vi.fn>;
  };
}

function open(tabDeps: AccountTabDeps) {
  render(
    <MemoryRouter initialEntries={['/settings']}>
      <Routes>
        <Route path="/settings" element={<AccountTab deps={tabDeps} />} />
        <Route path="/login" element={<p>sign-in screen</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

describe('AccountTab profile summary', () => {
  it.each([
    ['the display name', { displayName: 'Ada Lovelace', username: 'ada', email: 'ada@example.org' }, 'Ada Lovelace'],
    ['the user name without a display name', { username: 'ada', email: 'ada@example.org' }, 'ada'],
    ['the e-mail without either', { email: 'ada@example.org' }, 'ada@example.org'],
  ])('heads the summary with %s', (_, user, expected) => {
    signIn(user);
    open(deps());
    expect(screen.getByTestId('account-name').textContent).toBe(expected);
  });

  it('refreshes the account from the service: creation date in the interface locale and the verification level', async () => {
    signIn({ username: 'ada', email: 'ada@example.org', kycLevel: 1 });
    const tabDeps = deps();
    tabDeps.http.get.mockResolvedValue(
      ok({
        success: true,
        data: {
          id: 'u1',
          username: 'ada',
          email: 'ada@example.org',
          role: 'seller',
          kycLevel: 2,
          createdAt: '2026-03-05T10:00:00.000Z',
        },
      }),
    );
    open(tabDeps);
    expect(screen.getByText('Unverified')).toBeTruthy();
    expect(await screen.findByText('Email Verified')).toBeTruthy();
    expect(screen.getByText('Mar 5, 2026')).toBeTruthy();
    expect(screen.getByText('seller')).toBeTruthy();
    expect(tabDeps.http.get).toHaveBeenCalledWith('/auth/me', expect.anything());
    expect(screen.getByRole('link', { name: 'Trust details' }).getAttribute('href')).toBe('/trust-rating');
  });

  it('ignores an answer about another user than the one signed in', async () => {
    signIn({ username: 'ada', kycLevel: 1 });
    const tabDeps = deps();
    tabDeps.http.get.mockResolvedValue(
      ok({ success: true, data: { id: 'u2', username: 'bob', role: 'user', kycLevel: 3 } }),
    );
    open(tabDeps);
    await waitFor(() => expect(tabDeps.http.get).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(useAuthStore.getState().user?.username).toBe('ada');
    expect(screen.getByText('Unverified')).toBeTruthy();
  });

  it('offers biometric unlock only where the runtime has it', async () => {
    signIn({ username: 'ada' });
    open(deps());
    expect(screen.queryByRole('switch', { name: 'Biometric unlock' })).toBeNull();
    cleanup();

    const biometrics: BiometricUnlock = {
      isAvailable: async () => true,
      verify: async () => true,
      isEnabled: async () => true,
      setEnabled: async () => undefined,
    };
    open(deps({ biometrics }));
    const toggle = await screen.findByRole('switch', { name: 'Biometric unlock' });
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('true'));
  });
});

describe('AccountTab sign-out and deletion', () => {
  it('signs out to the sign-in screen', async () => {
    signIn({ username: 'ada' });
    open(deps());
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(await screen.findByText('sign-in screen')).toBeTruthy();
    expect(useAuthStore.getState()).toMatchObject({ user: null, token: null, isAuthenticated: false });
  });

  it('does nothing when the deletion is not confirmed', async () => {
    signIn({ username: 'ada' });
    const tabDeps = deps({ confirm: vi.fn(() => false) });
    open(tabDeps);
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    expect(tabDeps.confirm).toHaveBeenCalledTimes(1);
    expect(tabDeps.http.delete).not.toHaveBeenCalled();
    expect(await screen.findByRole('button', { name: 'Delete account' })).toBeTruthy();
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
  });

  it("shows the service's refusal and keeps the session", async () => {
    signIn({ username: 'ada' });
    const tabDeps = deps();
    tabDeps.http.delete.mockRejectedValue(
      new HttpError(
        'ERR_BAD_RESPONSE',
        { method: 'DELETE', url: '/auth/me' },
        {
          status: 409,
          data: { success: false, error: 'Withdraw your balance before deleting the account' },
          headers: new Headers(),
        },
      ),
    );
    open(tabDeps);
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    await waitFor(() =>
      expect(shown.toasts()).toEqual([{ type: 'error', message: 'Withdraw your balance before deleting the account' }]),
    );
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
    expect(await screen.findByRole('button', { name: 'Delete account' })).toBeTruthy();
  });

  it('signs out after the service deletes the account', async () => {
    signIn({ username: 'ada' });
    const tabDeps = deps();
    open(tabDeps);
    fireEvent.click(screen.getByRole('button', { name: 'Delete account' }));
    expect(await screen.findByText('sign-in screen')).toBeTruthy();
    expect(tabDeps.http.delete).toHaveBeenCalledWith('/auth/me');
    expect(useAuthStore.getState().user).toBeNull();
    expect(shown.toasts()).toEqual([{ type: 'success', message: 'Account deleted. You have been signed out.' }]);
  });
});
