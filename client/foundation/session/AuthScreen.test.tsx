import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { AuthScreen, PRIVACY_URL, TERMS_URL } from './AuthScreen';
import { useAuthStore } from './authStore';

/** The page's fetch. */
const fetch = vi.fn<typeof globalThis.fetch>();
const answer = (status: number, data: unknown) => new Response(JSON.stringify(data), { status });

function Here() {
  const location = useLocation();
  return <p data-testid="here">{location.pathname + location.search}</p>;
}

function open(entry: string) {
  return render(
    <MemoryRouter initialEntries={[entry]}>
      <Routes>
        <Route path="/login" element={<AuthScreen />} />
        <Route path="/register" element={<AuthScreen />} />
        <Route path="*" element={<Here />} />
      </Routes>
    </MemoryRouter>,
  );
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

beforeAll(async () => {
  // An empty table: every text falls back to its English default.
  await i18next.createInstance().use(initReactI18next).init({ lng: 'en', resources: {} });
});

beforeEach(() => {
  useAuthStore.getState().reset();
  localStorage.clear();
  sessionStorage.clear();
  fetch.mockReset();
  vi.stubGlobal('fetch', fetch);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('AuthScreen', () => {
  it('opens "/register" in sign-in mode; the switch clears the form', () => {
    open('/register');
    expect(screen.getByPlaceholderText('email or username')).toBeTruthy();
    expect(screen.queryByLabelText('Email')).toBeNull();

    type('Password', 'secret');
    fireEvent.click(screen.getByRole('button', { name: 'Create one' }));
    expect(screen.getByLabelText('Email')).toBeTruthy();
    expect((screen.getByLabelText('Password') as HTMLInputElement).value).toBe('');
  });

  it.each([
    ['an outside next', '/login?next=//elsewhere', '/chats'],
    ['an app next', '/login?next=/wallet', '/wallet'],
    ['no next', '/register', '/chats'],
  ])('sends a signed-in visitor on (%s)', (_name, entry, target) => {
    useAuthStore.setState({ token: 'tok', isAuthenticated: true });
    open(entry);
    expect(screen.getByTestId('here').textContent).toBe(target);
  });

  it('sends nothing while the terms box is unticked', () => {
    open('/register');
    fireEvent.click(screen.getByRole('button', { name: 'Create one' }));
    expect(screen.getByRole('link', { name: 'terms of service' }).getAttribute('href')).toBe(TERMS_URL);
    expect(screen.getByRole('link', { name: 'privacy policy' }).getAttribute('href')).toBe(PRIVACY_URL);
    type('Email', 'ann@example.org');
    type('Username', 'ann');
    type('Password', 'secret');
    fireEvent.click(screen.getByRole('button', { name: 'Create account' }));
    expect(fetch).not.toHaveBeenCalled();
    expect(screen.getByText('Accept the terms of service and the privacy policy to continue')).toBeTruthy();
  });

  it('shows a refused sign-in under the form and keeps the fields', async () => {
    fetch.mockImplementation(async () => answer(401, { success: false, error: 'Invalid credentials' }));
    open('/login');
    type('Email or username', 'ann');
    type('Password', 'wrong-one');
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Invalid credentials');
    expect((screen.getByLabelText('Email or username') as HTMLInputElement).value).toBe('ann');
  });

  it('after registering without next asks for the goal and opens the hiring page', async () => {
    fetch.mockImplementation(async () =>
      answer(200, {
        success: true,
        data: { id: 'u1', email: 'ann@example.org', username: 'ann', role: 'user', token: 't' },
      }),
    );
    open('/register');
    fireEvent.click(screen.getByRole('button', { name: 'Create one' }));
    type('Email', 'ann@example.org');
    type('Username', 'ann');
    type('Password', 'secret');
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Create account' }));
    expect(await screen.findByText('What brings you here?')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: "I'm hiring" }));
    expect(screen.getByTestId('here').textContent).toBe('/work/jobs/new');
    expect(localStorage.getItem('work-intent')).toBe('employer');
  });
});
