// The main window's workspace as a user drives it: documents opening from the
// address, tabs, splits, dragging a tab, pop out, and a pane that fails.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Link, MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router-dom';
import { ensureMessagingTexts, switchLanguage } from '../../../foundation/i18n';
import { withFakeDesktopHost, type FakeDesktopHost } from '../../../foundation/host/fakeDesktopHost';
import { usePaneContext } from '../../../foundation/shell/paneContext';
import { SCREEN_IDS } from '../../../foundation/shell/routeTable';
import { registerScreens } from '../../../foundation/shell/screenRegistry';
import { createDefaultLayout, listGroups } from '../layoutSanitize';
import { PANE_ERRORS_STORAGE_KEY } from '../paneErrors';
import { enableWorkspacePersistence, resetWorkspaceStoreForTests, useWorkspaceStore } from '../workspaceStore';
import { MainWorkspace, startMainWindow } from './MainWorkspace';

let host: FakeDesktopHost;
withFakeDesktopHost((installed) => {
  host = installed;
});

const crash = { on: false };

// Stand-ins for the registered screens: each tells which pane it is drawn in.
registerScreens({
  [SCREEN_IDS.chatList]: async () =>
    function ChatListStandIn() {
      const pane = usePaneContext();
      return (
        <div>
          <p>list in {pane?.groupId}</p>
          <Link to="/wallet">to wallet</Link>
          <Link to="/incoming-call">to call</Link>
        </div>
      );
    },
  [SCREEN_IDS.chatThread]: async () =>
    function ThreadStandIn() {
      const pane = usePaneContext();
      if (crash.on) throw new Error('thread exploded');
      return <p>thread {String(pane?.document.params?.chatId)}</p>;
    },
});

let location = '';
let navigateTo: (to: string) => void = () => undefined;
function Probe() {
  const current = useLocation();
  location = current.pathname + current.search;
  const navigate = useNavigate();
  navigateTo = (to) => void navigate(to);
  return null;
}

function renderWorkspace(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Probe />
      <Routes>
        <Route
          path="*"
          element={
            <MainWorkspace>
              <p>screen alone</p>
            </MainWorkspace>
          }
        />
      </Routes>
    </MemoryRouter>,
  );
}

const layout = () => useWorkspaceStore.getState().layout;
const panes = () => [...document.querySelectorAll<HTMLElement>('[data-pane-id]')];
const tab = (name: string) => screen.getByRole('tab', { name });

beforeAll(async () => {
  startMainWindow();
  await switchLanguage('en');
  await ensureMessagingTexts('en');
});
afterAll(() => enableWorkspacePersistence(false));

beforeEach(() => {
  localStorage.clear();
  crash.on = false;
  resetWorkspaceStoreForTests(createDefaultLayout());
});
afterEach(cleanup);

describe('the main window workspace', () => {
  it('opens the address as a document, follows tab clicks with the address, and shows other routes alone', async () => {
    renderWorkspace('/chats');
    expect(await screen.findByText(/^list in group:/)).toBeTruthy();
    expect(tab('Chats').getAttribute('aria-selected')).toBe('true');
    // The first document is saved as it opens.
    expect(JSON.parse(localStorage.getItem('workspace-layout-v1') ?? '{}').documents?.['doc:chats']).toBeTruthy();

    fireEvent.click(screen.getByText('to wallet'));
    await waitFor(() => expect(tab('Wallet').getAttribute('aria-selected')).toBe('true'));
    expect(location).toBe('/wallet');
    expect(layout().documents['doc:wallet']).toBeTruthy();

    fireEvent.keyDown(tab('Chats'), { key: 'Enter' });
    await waitFor(() => expect(location).toBe('/chats'));
    // The layout went to Web Storage on the way.
    expect(JSON.parse(localStorage.getItem('workspace-layout-v1') ?? '{}').documents['doc:wallet']).toBeTruthy();

    act(() => navigateTo('/incoming-call'));
    expect(await screen.findByText('screen alone')).toBeTruthy();
    expect(panes()).toEqual([]);
  });

  it('splits a pane, shows the empty-pane texts, and closes the pane again', async () => {
    renderWorkspace('/chats');
    await screen.findByText(/^list in/);
    fireEvent.click(screen.getByRole('button', { name: 'Split right' }));
    expect(await screen.findByText('Empty workspace pane')).toBeTruthy();
    expect(panes()).toHaveLength(2);
    // The new pane is active; closing it collapses the split.
    const emptyPane = panes()[1];
    fireEvent.click(within(emptyPane).getByRole('button', { name: 'Close pane' }));
    await waitFor(() => expect(panes()).toHaveLength(1));
    expect(layout().root.type).toBe('group');
  });

  it('moves a tab dragged 6 px onto another pane, and only activates it after 5 px', async () => {
    renderWorkspace('/chats');
    await screen.findByText(/^list in/);
    act(() => navigateTo('/wallet'));
    await waitFor(() => expect(tab('Wallet')).toBeTruthy());
    fireEvent.click(screen.getAllByRole('button', { name: 'Split right' })[0]);
    await waitFor(() => expect(panes()).toHaveLength(2));
    const [source, target] = listGroups(layout().root).map((group) => group.id);
    const overTarget = () => panes()[1];
    const elementFromPoint = vi.fn(() => overTarget());
    document.elementFromPoint = elementFromPoint as never;

    // 5 px and release: the tab is activated where it is.
    fireEvent.pointerDown(tab('Chats'), { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 13, clientY: 14 });
    expect(screen.queryByText('Move "Chats" here')).toBeNull();
    fireEvent.pointerUp(window, { clientX: 13, clientY: 14 });
    await waitFor(() => expect(layout().activeGroupId).toBe(source));
    expect(listGroups(layout().root)[0].activeDocumentId).toBe('doc:chats');

    // 6 px: a drag, with the hint on the pane under the pointer; release moves the tab there.
    fireEvent.pointerDown(tab('Chats'), { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 16, clientY: 10 });
    expect(await screen.findByText('Move "Chats" here')).toBeTruthy();
    expect(document.body.style.userSelect).toBe('none');
    fireEvent.pointerUp(window, { clientX: 16, clientY: 10 });
    await waitFor(() => expect(listGroups(layout().root)[1].documentIds).toEqual(['doc:chats']));
    expect(layout().activeGroupId).toBe(target);
    expect(document.body.style.userSelect).toBe('');
  });

  it('pops the active tab out into a host window and closes it here once the host answers a label', async () => {
    host.answers.set('desktop_workspace_open_detached_window', 'detached-00000000000000ab');
    renderWorkspace('/chats/thread/c1');
    expect(await screen.findByText('thread c1')).toBeTruthy();
    act(() => navigateTo('/chats'));
    await screen.findByText(/^list in/);
    fireEvent.keyDown(tab('Chat'), { key: ' ' });
    await screen.findByText('thread c1');
    fireEvent.click(screen.getByRole('button', { name: 'Pop out active tab' }));
    await waitFor(() => expect(layout().documents['doc:chat:c1']).toBeUndefined());
    expect(host.commands('desktop_workspace_open_detached_window').map((call) => call.args)).toEqual([
      { documentId: 'doc:chat:c1', route: '/chats/thread/c1', title: 'Chat' },
    ]);
  });

  it.each([
    ['the host fails', (h: FakeDesktopHost) => h.failures.set('desktop_workspace_open_detached_window', 'no window')],
    ['the host answers nothing', () => undefined],
  ])('keeps the tab when %s', async (_name, arrange) => {
    arrange(host);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderWorkspace('/chats');
    await screen.findByText(/^list in/);
    fireEvent.click(screen.getByRole('button', { name: 'Pop out active tab' }));
    await waitFor(() => expect(host.commands('desktop_workspace_open_detached_window')).toHaveLength(1));
    await act(async () => undefined);
    expect(layout().documents['doc:chats']).toBeTruthy();
  });

  it('contains a failing pane, records it, and draws it again on "Retry"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderWorkspace('/chats');
    await screen.findByText(/^list in/);
    fireEvent.click(screen.getByRole('button', { name: 'Split right' }));
    await waitFor(() => expect(panes()).toHaveLength(2));
    crash.on = true;
    act(() => navigateTo('/chats/thread/c9'));
    expect(await screen.findByText('Pane error')).toBeTruthy();
    expect(screen.getByText('thread exploded')).toBeTruthy();
    // The other pane keeps working.
    expect(screen.getByText(/^list in/)).toBeTruthy();
    const stored = JSON.parse(localStorage.getItem(PANE_ERRORS_STORAGE_KEY) ?? '[]');
    expect(stored.at(-1)).toMatchObject({ msg: 'thread exploded' });
    await waitFor(() =>
      expect(
        host.commands('desktop_log_event').some((call) => String(call.args.message).startsWith('pane_error:')),
      ).toBe(true),
    );

    crash.on = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('thread c9')).toBeTruthy();
  });
});
