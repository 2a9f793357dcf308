import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, useNavigate } from 'react-router-dom';
import { applyLanguage } from '../settings';
import { useAuthStore } from '../session';
import { NavigationShell } from './NavigationShell';
import { useRouteChangeLog } from './useRootEffects';

const { logToHost } = vi.hoisted(() => ({ logToHost: vi.fn(async () => undefined) }));
vi.mock('../host', async (importOriginal) => ({ ...(await importOriginal<typeof import('../host')>()), logToHost }));

let navigate: ReturnType<typeof useNavigate> = () => undefined;
function NavigateHandle() {
  navigate = useNavigate();
  return null;
}

function RootLog() {
  useRouteChangeLog();
  return null;
}

function openShell(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <NavigationShell>
        <p>screen</p>
      </NavigationShell>
      <NavigateHandle />
    </MemoryRouter>,
  );
}

const go = (to: string) => act(() => void navigate(to));

beforeAll(async () => {
  await applyLanguage('en');
});

beforeEach(() => {
  localStorage.clear();
  useAuthStore.setState({
    user: { id: 'u1', email: 'ada@example.org', username: 'ada', displayName: 'Ada L.', role: 'user' },
    token: 'token',
    isAuthenticated: true,
    hasHydrated: true,
  });
});

afterEach(() => {
  cleanup();
  logToHost.mockClear();
});

describe('NavigationShell', () => {
  it('shows the user and the sections open by default', () => {
    openShell('/chats');
    expect(screen.getByText('@ada')).toBeTruthy();
    expect(screen.getByText('ada@example.org')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Orders' })).toBeTruthy();
    expect(screen.queryByRole('link', { name: 'Discovery' })).toBeNull();
  });

  it('stores the open state of a section and the collapsed sidebar', () => {
    openShell('/chats');
    fireEvent.click(screen.getByRole('button', { name: 'Community' }));
    expect(screen.getByRole('link', { name: 'Discovery' })).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('nav-sections') ?? '{}')).toMatchObject({ community: true, commerce: true });

    fireEvent.click(screen.getByRole('button', { name: 'Collapse sidebar' }));
    expect(localStorage.getItem('main-sidebar-collapsed')).toBe('1');
  });

  it('remembers the last work page and offers it once elsewhere', () => {
    openShell('/work/resume');
    expect(localStorage.getItem('recent-work-route')).toBe('/work/resume');
    expect(localStorage.getItem('recent-work-label')).toBe('Continue resume');
    localStorage.setItem('work-intent', 'both');
    go('/wallet');
    expect(screen.getByRole('link', { name: 'Continue resume' }).getAttribute('href')).toBe('/work/resume');
  });

  it('hides the bottom bar while a chat is open', () => {
    openShell('/chats');
    expect(screen.getByRole('button', { name: 'More' })).toBeTruthy();
    go('/chats/thread/c1');
    expect(screen.queryByRole('button', { name: 'More' })).toBeNull();
  });

  it('writes a route_change line on every change of path or query', () => {
    openShell('/chats');
    go('/chats?filter=unread');
    go('/wallet');
    expect(logToHost.mock.calls).toEqual([
      ['route_change:/chats', 'DEBUG'],
      ['route_change:/chats?filter=unread', 'DEBUG'],
      ['route_change:/wallet', 'DEBUG'],
    ]);
  });
});

describe('useRouteChangeLog', () => {
  it('logs path changes to the host and records a page view for path or query changes', () => {
    const pageViews = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    render(
      <MemoryRouter initialEntries={['/catalog?lang=ru']}>
        <RootLog />
        <NavigateHandle />
      </MemoryRouter>,
    );
    go('/catalog?lang=en');
    go('/bots?lang=en');
    expect(logToHost.mock.calls).toEqual([
      ['route_change:/catalog?lang=ru', 'DEBUG'],
      ['route_change:/bots?lang=en', 'DEBUG'],
    ]);
    expect(pageViews.mock.calls.filter(([prefix]) => prefix === '[Analytics:pageview]')).toEqual([
      ['[Analytics:pageview]', { path: '/catalog', query: '?lang=ru' }],
      ['[Analytics:pageview]', { path: '/catalog', query: '?lang=en' }],
      ['[Analytics:pageview]', { path: '/bots', query: '?lang=en' }],
    ]);
  });
});
