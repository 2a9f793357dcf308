// The detached window page: the document it renders, its reports to the
// host, re-targeting on document links, and the way back to the main window.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Link, MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { ensureMessagingTexts, switchLanguage } from '../../../foundation/i18n';
import { installFakeDesktopHost, type FakeDesktopHost } from '../../../foundation/host/fakeDesktopHost';
import { usePaneContext } from '../../../foundation/shell/paneContext';
import { SCREEN_IDS } from '../../../foundation/shell/routeTable';
import { registerScreens } from '../../../foundation/shell/screenRegistry';
import { useTitleBarContent } from '../../../foundation/chrome';
import { DetachedWindowPage } from './DetachedWindowPage';

const runtime = vi.hoisted(() => ({ kind: 'desktop' as 'desktop' | 'web' }));
vi.mock('../../../foundation/runtime', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../../foundation/runtime')>();
  return { ...original, useRuntime: () => original.runtimeFlags(runtime.kind) };
});

registerScreens({
  [SCREEN_IDS.chatThread]: async () =>
    function ThreadStandIn() {
      const pane = usePaneContext();
      return (
        <div>
          <p>
            thread in {pane?.groupId} active={String(pane?.isActive)}
          </p>
          <button type="button" onClick={() => pane?.setTitle('Alice')}>
            rename
          </button>
          <Link to="/chats/info/c1">details</Link>
          <Link to="/incoming-call">call</Link>
        </div>
      );
    },
});

let location = '';
function Probe() {
  const current = useLocation();
  location = current.pathname + current.search;
  return null;
}

let host: FakeDesktopHost | null = null;
function open(search: string, kind: 'desktop' | 'web' = 'desktop') {
  runtime.kind = kind;
  if (kind === 'desktop') host = installFakeDesktopHost();
  render(
    <MemoryRouter initialEntries={[`/desktop/detached${search}`]}>
      <Probe />
      <Routes>
        <Route path="/desktop/detached" element={<DetachedWindowPage />} />
        <Route path="*" element={<p>elsewhere</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const syncs = () => host?.commands('desktop_workspace_sync_detached_window').map((call) => call.args) ?? [];

beforeAll(async () => {
  await switchLanguage('en');
  await ensureMessagingTexts('en');
});
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

describe('the detached window page', () => {
  it('renders the document as its own always-active pane and tells the host its route and title', async () => {
    open(`?route=${encodeURIComponent('/chats/thread/c1')}`);
    expect(await screen.findByText('thread in detached:doc:chat:c1 active=true')).toBeTruthy();
    await waitFor(() => expect(syncs()).toContainEqual({ route: '/chats/thread/c1', title: 'Chat' }));
    expect(useTitleBarContent.getState().title).toBe('Chat');

    fireEvent.click(screen.getByText('rename'));
    await waitFor(() => expect(syncs().at(-1)).toEqual({ route: '/chats/thread/c1', title: 'Alice' }));
    expect(useTitleBarContent.getState().title).toBe('Alice');
  });

  it('re-targets itself on a link to another document and leaves for other routes', async () => {
    open(`?route=${encodeURIComponent('/chats/thread/c1')}`);
    fireEvent.click(await screen.findByText('details'));
    await waitFor(() => expect(location).toBe(`/desktop/detached?route=${encodeURIComponent('/chats/info/c1')}`));
    await waitFor(() => expect(syncs().at(-1)).toEqual({ route: '/chats/info/c1', title: 'Chat c1' }));
    cleanup();

    open(`?route=${encodeURIComponent('/chats/thread/c1')}`);
    fireEvent.click(await screen.findByText('call'));
    expect(await screen.findByText('elsewhere')).toBeTruthy();
    expect(location).toBe('/incoming-call');
  });

  it('returns through the host on the desktop, without navigating itself', async () => {
    open(`?route=${encodeURIComponent('/chats/thread/c1')}`);
    await screen.findByText(/thread in/);
    const { actions } = useTitleBarContent.getState();
    render(<>{actions}</>);
    fireEvent.click(screen.getByRole('button', { name: 'Return to main window' }));
    await waitFor(() =>
      expect(host?.commands('desktop_workspace_return_to_main').map((call) => call.args)).toEqual([
        { route: '/chats/thread/c1' },
      ]),
    );
    await act(async () => undefined);
    expect(location).toBe(`/desktop/detached?route=${encodeURIComponent('/chats/thread/c1')}`);
  });

  it('in a browser, shows its own return button and goes to the route itself', async () => {
    open(`?route=${encodeURIComponent('/chats/thread/c1')}`, 'web');
    fireEvent.click(await screen.findByRole('button', { name: 'Return to main window' }));
    await waitFor(() => expect(location).toBe('/chats/thread/c1'));
  });

  it.each([
    ['no route', '', 'Detached workspace route is missing'],
    ['an empty route', '?route=', 'Detached workspace route is missing'],
    [
      'a route no document renders',
      `?route=${encodeURIComponent('/incoming-call')}`,
      'This detached window cannot render the current route.',
    ],
  ])('with %s says so', async (_name, search, text) => {
    open(search, 'web');
    expect(await screen.findByText(text)).toBeTruthy();
  });
});
