import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { ActionGate } from './ActionGate';
import { getIntendedAction } from './intendedAction';

function Here() {
  const location = useLocation();
  return <p data-testid="here">{location.pathname + location.search}</p>;
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ActionGate', () => {
  it.each([
    ['Sign in to buy', 'login', '/login?next=%2Fmarket%2Fp%2F9&ia=1'],
    ['Register to buy', 'register', '/register?next=%2Fmarket%2Fp%2F9&ia=1'],
  ])('"%s" remembers the action and opens %s', (label, mode, url) => {
    render(
      <MemoryRouter initialEntries={['/p/9']}>
        <Routes>
          <Route
            path="/p/9"
            element={
              <ActionGate
                action="buy"
                nextPath="/market/p/9"
                loginLabel="Sign in to buy"
                registerLabel="Register to buy"
              />
            }
          />
          <Route path="*" element={<Here />} />
        </Routes>
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole('button', { name: label }));

    expect(screen.getByTestId('here').textContent).toBe(url);
    expect(getIntendedAction()).toMatchObject({ action: 'buy', nextPath: '/market/p/9' });
    expect(console.log).toHaveBeenCalledWith('[Analytics:event]', {
      event: 'auth_gate_click',
      action: 'buy',
      mode,
      nextPath: '/market/p/9',
      sourcePath: null,
    });
  });
});
