import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { useAuthStore, type AuthState } from './authStore';
import { ProtectedGate } from './ProtectedGate';

function Here() {
  const location = useLocation();
  return <p>{`at ${location.pathname}${location.search}`}</p>;
}

afterEach(cleanup);

describe('ProtectedGate', () => {
  it.each([
    ['not yet hydrated', { hasHydrated: false, isAuthenticated: true, token: 'tok' }, 'Restoring session...'],
    ['signed in', { hasHydrated: true, isAuthenticated: true, token: 'tok' }, 'thread'],
    [
      'reloaded on the web (flag kept, token gone)',
      { hasHydrated: true, isAuthenticated: true, token: null },
      'at /login?next=%2Fchats%2Fthread%2Fabc%3Fx%3D1',
    ],
    [
      'signed out',
      { hasHydrated: true, isAuthenticated: false, token: null },
      'at /login?next=%2Fchats%2Fthread%2Fabc%3Fx%3D1',
    ],
  ] satisfies [string, Partial<AuthState>, string][])('%s', (_name, state, shown) => {
    useAuthStore.setState(state);
    render(
      <MemoryRouter initialEntries={['/chats/thread/abc?x=1']}>
        <Routes>
          <Route element={<ProtectedGate />}>
            <Route path="/chats/thread/:id" element={<p>thread</p>} />
          </Route>
          <Route path="/login" element={<Here />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.getByText(shown)).toBeTruthy();
  });
});
