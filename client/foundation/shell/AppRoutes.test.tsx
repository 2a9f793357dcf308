import { Suspense, type ReactNode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import type { RuntimeKind } from '../runtime';
import { applyLanguage, useSettingsStore } from '../settings';
import { initialAuthState, useAuthStore } from '../session';
import { installFakeDesktopHost } from '../host/fakeDesktopHost';
import { AppFrame } from './App';
import { AppRoutes } from './AppRoutes';
import { SCREEN_IDS } from './routeTable';
import { registerScreens } from './screenRegistry';
import { registerSignedInRuntime } from './signedInRuntimes';

const runtime = vi.hoisted(() => ({ kind: 'web' as RuntimeKind }));
vi.mock('../runtime', async (importOriginal) => {
  const original = await importOriginal<typeof import('../runtime')>();
  return {
    ...original,
    detectRuntime: () => runtime.kind,
    useRuntime: () => original.runtimeFlags(runtime.kind),
  };
});

// Subsystems' screens and runtimes come from the registries; stand-ins show where each lands.
registerScreens({
  [SCREEN_IDS.chatList]: async () =>
    function ChatListStandIn() {
      return <p>chat list stand-in</p>;
    },
  [SCREEN_IDS.detachedWindow]: async () =>
    function DetachedWindowStandIn() {
      return <p>detached window stand-in</p>;
    },
});
registerSignedInRuntime({
  name: 'outer-provider',
  order: 1,
  scope: 'all',
  kind: 'provider',
  load: async () =>
    function OuterProvider({ children }: { children: ReactNode }) {
      return <div data-testid="outer-provider">{children}</div>;
    },
});
registerSignedInRuntime({
  name: 'full-sidecar',
  order: 2,
  scope: 'full',
  kind: 'sidecar',
  load: async () =>
    function FullSidecar() {
      return <p>sidecar running</p>;
    },
});

type Session = 'signed in' | 'signed out' | 'not hydrated';

function setSession(session: Session) {
  if (session === 'signed in') {
    useAuthStore.setState({
      user: { id: 'u1', email: 'ada@example.org', username: 'ada', displayName: 'Ada', role: 'user' },
      token: 'token',
      isAuthenticated: true,
      hasHydrated: true,
    });
  } else {
    useAuthStore.setState({ ...initialAuthState, hasHydrated: session === 'signed out' });
  }
}

let current = '';
function LocationProbe() {
  const { pathname, search } = useLocation();
  current = pathname + search;
  return null;
}

function open(path: string, session: Session, kind: RuntimeKind = 'web', routes: ReactNode = <AppRoutes />) {
  runtime.kind = kind;
  setSession(session);
  render(
    <AppFrame>
      <MemoryRouter initialEntries={[path]}>
        <Suspense fallback={<p>Loading page...</p>}>{routes}</Suspense>
        <LocationProbe />
      </MemoryRouter>
    </AppFrame>,
  );
}

beforeAll(async () => {
  await applyLanguage('ru');
});

afterEach(async () => {
  cleanup();
  useSettingsStore.getState().setLanguage('ru');
  await applyLanguage('ru');
});

describe('route access', () => {
  it.each<[string, Session, RuntimeKind, string]>([
    ['/chats', 'signed out', 'web', '/login?next=%2Fchats'],
    ['/wallet?tab=history', 'signed out', 'web', '/login?next=%2Fwallet%3Ftab%3Dhistory'],
    ['/desktop/detached', 'signed out', 'desktop', '/login?next=%2Fdesktop%2Fdetached'],
    ['/404', 'signed out', 'web', '/login?next=%2F404'],
    ['/', 'signed in', 'web', '/chats'],
    ['/', 'signed in', 'desktop', '/chats'],
    ['/', 'signed out', 'desktop', '/login'],
    ['/', 'signed out', 'web', '/?lang=ru'],
    ['/search?q=x', 'signed out', 'web', '/products?q=x&lang=ru'],
    ['/search?q=x', 'signed in', 'web', '/search?q=x'],
    ['/products', 'signed out', 'web', '/products?lang=ru'],
    ['/products/p1', 'signed in', 'web', '/products/p1'],
    ['/public/bot/7', 'signed out', 'web', '/bot/7?lang=ru'],
    ['/public/bots', 'signed in', 'web', '/bots?lang=ru'],
    ['/login?next=%2Fwallet', 'signed in', 'web', '/wallet'],
    ['/login?next=%2F%2Felsewhere', 'signed in', 'web', '/chats'],
    ['/register', 'signed in', 'web', '/chats'],
    ['/chats/42/call', 'signed in', 'desktop', '/chats/thread/42'],
    ['/chats/42/call', 'signed in', 'web', '/chats'],
    // The desktop host opens its main window on the index document's own address.
    ['/index.html', 'signed out', 'desktop', '/login'],
    ['/index.html', 'signed in', 'desktop', '/chats'],
    ['/index.html?lang=en', 'signed out', 'web', '/?lang=en'],
    ['/public/bots?lang=en', 'signed out', 'web', '/bots?lang=en'],
  ])('%s, %s (%s) → %s', async (path, session, kind, expected) => {
    open(path, session, kind);
    // Screens load lazily; a busy machine may take longer than the default second.
    await waitFor(() => expect(current).toBe(expected), { timeout: 5000 });
  });

  it('keeps a protected page waiting while the session is being read', async () => {
    open('/wallet', 'not hydrated');
    expect((await screen.findByRole('status')).textContent).toMatch(
      /^(Restoring session|Восстановление сеанса)\.\.\.$/,
    );
    expect(current).toBe('/wallet');
  });

  it('shows the sign-in screen to a signed-out visitor of /login', async () => {
    open('/login', 'signed out');
    expect(await screen.findByLabelText(/почта или имя пользователя/i)).toBeTruthy();
    expect(current).toBe('/login');
  });
});

describe('layouts', () => {
  it.each<[string, Session]>([
    ['/wallet', 'signed in'],
    ['/products', 'signed in'],
  ])('%s %s is framed by the navigation shell', async (path, session) => {
    open(path, session);
    expect(await screen.findByRole('navigation', { name: 'Основная навигация' })).toBeTruthy();
    expect(screen.getByText('@ada')).toBeTruthy();
  });

  it.each<[string, Session]>([
    ['/products', 'signed out'],
    ['/catalog', 'signed in'],
  ])('%s %s is framed by the public layout', async (path, session) => {
    open(path, session);
    expect(await screen.findByText('Zelta Marketplace')).toBeTruthy();
    expect(screen.queryByRole('navigation', { name: 'Основная навигация' })).toBeNull();
  });

  it('shows the detached window page without the navigation shell', async () => {
    open('/desktop/detached', 'signed in', 'desktop');
    expect(await screen.findByText('detached window stand-in')).toBeTruthy();
    expect(screen.queryByRole('navigation', { name: 'Основная навигация' })).toBeNull();
  });

  it.each<[string, Session]>([
    ['/no/such/page', 'signed out'],
    ['/no/such/page', 'signed in'],
    ['/404', 'signed in'],
  ])('%s %s shows the not-found page', async (path, session) => {
    open(path, session);
    expect(await screen.findByText('Страница не найдена')).toBeTruthy();
    expect(screen.getByText('404')).toBeTruthy();
  });

  it('puts a registered screen inside the signed-in runtimes and the navigation shell', async () => {
    open('/chats', 'signed in');
    const standIn = await screen.findByText('chat list stand-in');
    expect(screen.getByTestId('outer-provider').contains(standIn)).toBe(true);
    expect(screen.getByTestId('outer-provider').contains(screen.getByText('sidecar running'))).toBe(true);
    expect(screen.getByRole('navigation', { name: 'Основная навигация' })).toBeTruthy();
  });

  it('runs only the runtimes registered for all pages on an adaptive page', async () => {
    open('/products', 'signed in');
    expect(await screen.findByTestId('outer-provider')).toBeTruthy();
    expect(screen.queryByText('sidecar running')).toBeNull();
  });

  it('shows the not-found page for a route whose screen no subsystem registered', async () => {
    open('/groups', 'signed in');
    expect(await screen.findByText('Страница не найдена')).toBeTruthy();
  });

  it('shows the server-error page with its fixed code line', async () => {
    open('/500', 'signed in');
    expect(await screen.findByText('Error: SERVER_INTERNAL_ERROR_#50001')).toBeTruthy();
  });
});

describe('work screens', () => {
  it.each([
    ['ru', 'Центр работы'],
    ['ua', 'Центр роботи'],
    ['en', 'Work Hub'],
  ] as const)('take their titles from the work namespace (%s)', async (language, title) => {
    await applyLanguage(language);
    useSettingsStore.setState({ language });
    open('/work', 'signed in');
    expect(await screen.findByRole('heading', { name: title })).toBeTruthy();
  });
});

describe('public lang rule', () => {
  it('switches the interface language to the lang of the address', async () => {
    open('/catalog?lang=en', 'signed out');
    await waitFor(() => expect(useSettingsStore.getState().language).toBe('en'));
    expect(await screen.findByText('Login')).toBeTruthy();
    expect(current).toBe('/catalog?lang=en');
  });

  it('gives links inside public pages the current lang', async () => {
    open('/catalog', 'signed out');
    const link = await screen.findByRole('link', { name: 'Каталог' });
    expect(link.getAttribute('href')).toBe('/catalog?lang=ru');
  });
});

describe('the window frame', () => {
  const titleBars = () => screen.queryAllByTestId('title-bar-drag-region').length;
  function Broken(): ReactNode {
    throw new Error('the page broke');
  }

  beforeEach(() => {
    const host = installFakeDesktopHost();
    host.answers.set('desktop_window_is_maximized', false);
    return () => host.uninstall();
  });

  it.each<[string, string, Session, () => Promise<unknown>]>([
    ['the sign-in screen', '/login', 'signed out', () => screen.findByLabelText(/почта или имя пользователя/i)],
    ['a public page', '/catalog', 'signed out', () => screen.findByText('Zelta Marketplace')],
    ['the not-found page', '/no/such/page', 'signed out', () => screen.findByText('Страница не найдена')],
    [
      'a signed-in screen',
      '/wallet',
      'signed in',
      () => screen.findByRole('navigation', { name: 'Основная навигация' }),
    ],
    ['the signed-in not-found page', '/404', 'signed in', () => screen.findByText('Страница не найдена')],
    ['the detached window page', '/desktop/detached', 'signed in', () => screen.findByText('detached window stand-in')],
  ])('puts one title bar above %s on the desktop and none on the web', async (_name, path, session, drawn) => {
    open(path, session, 'desktop');
    await drawn();
    expect(titleBars()).toBe(1);
    expect(screen.getByRole('button', { name: 'Закрыть' })).toBeTruthy();
    cleanup();
    open(path, session, 'web');
    await drawn();
    expect(titleBars()).toBe(0);
  });

  it.each<[RuntimeKind, number]>([
    ['desktop', 1],
    ['web', 0],
  ])('keeps the title bar over a page that failed to render (%s)', async (kind, bars) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    open('/', 'signed out', kind, <Broken />);
    expect(await screen.findByText('Something went wrong')).toBeTruthy();
    expect(titleBars()).toBe(bars);
  });
});
