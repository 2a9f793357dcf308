// The desktop workspace of panes and tabs, and chat tabs popped out into
// detached windows and brought back, in the real host under a virtual display
// with a real service; a second user writes in the chat meanwhile.
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type CDP from 'chrome-remote-interface';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  clickButton,
  evaluate,
  filesUnder,
  makeUserFolders,
  typeInto,
  visibleWindowTitles,
  waitFor,
  waitForPath,
  type HostRun,
  type UserFolders,
  closeMainWindow,
  launchMainWindow,
  goWithinPage,
  pageShows,
} from '../support/host';
import { api, registerUser, type ServiceRun, type TestUser } from '../support/service';
import { startServiceWithClient, threadPath, uiText } from '../support/web';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

const isDetachedPage = (url: string) => url.startsWith('zelta://app/desktop/detached');
const LAYOUT_KEY = 'workspace-layout-v1';
const APP_TITLE = 'Zelta Messenger';

interface DrawnPane {
  id: string;
  tabs: string[];
  active: string | null;
}

interface StoredGroup {
  id: string;
  type: 'group';
  documentIds: string[];
  activeDocumentId: string | null;
}
interface StoredSplit {
  id: string;
  type: 'split';
  direction: 'row' | 'column';
  children: Array<StoredGroup | StoredSplit>;
}
interface StoredLayout {
  root: StoredGroup | StoredSplit;
  documents: Record<string, { route: string; kind: string; title: string }>;
  activeGroupId: string | null;
}

/** The panes the page draws, in document order, with their tabs and the tab each shows. */
function drawnPanes(page: CDP.Client): Promise<DrawnPane[]> {
  return evaluate<DrawnPane[]>(
    page,
    `[...document.querySelectorAll('[data-pane-id]')].map((pane) => ({
       id: pane.dataset.paneId,
       tabs: [...pane.querySelectorAll('[role="tab"]')].map((tab) => tab.dataset.documentId),
       active: pane.querySelector('[role="tab"][aria-selected="true"]')?.dataset.documentId ?? null,
     }))`,
  );
}

function storedLayout(page: CDP.Client): Promise<StoredLayout | null> {
  return evaluate<StoredLayout | null>(page, `JSON.parse(localStorage.getItem(${JSON.stringify(LAYOUT_KEY)}))`);
}

/** The panes of a stored tree, left to right (top to bottom). */
function storedGroups(node: StoredGroup | StoredSplit): StoredGroup[] {
  return node.type === 'group' ? [node] : node.children.flatMap(storedGroups);
}

/**
 * Presses and releases the primary mouse button over the element `find`
 * (an expression) selects, as a user's click: the page sees pointer, mouse
 * and click events in order.
 */
async function clickOn(page: CDP.Client, what: string, find: string): Promise<void> {
  const point = await waitFor(what, () =>
    evaluate<{ x: number; y: number } | null>(
      page,
      `(() => { const el = ${find}; if (!el || el.disabled) return null;
         el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
         const r = el.getBoundingClientRect();
         if (r.width === 0 || r.height === 0) return null;
         const x = r.left + r.width / 2, y = r.top + r.height / 2;
         const hit = document.elementFromPoint(x, y);
         // A user can only click what is on top there.
         if (!hit || !(el === hit || el.contains(hit))) throw new Error('covered by ' + (hit?.outerHTML.slice(0, 160) ?? 'nothing'));
         return { x, y }; })()`,
    ),
  );
  for (const type of ['mousePressed', 'mouseReleased'] as const) {
    await page.Input.dispatchMouseEvent({ type, ...point, button: 'left', buttons: 1, clickCount: 1 });
  }
}

const paneHolding = (documentId: string) =>
  `[...document.querySelectorAll('[data-pane-id]')].find((pane) => pane.querySelector('[role="tab"][data-document-id=${JSON.stringify(documentId)}]'))`;

describe('the desktop workspace and detached chat windows', () => {
  let display: VirtualDisplay;
  let service: ServiceRun;
  let folders: UserFolders;
  let host: HostRun | undefined;
  let main: CDP.Client | undefined;
  let hana: TestUser;
  let piet: TestUser;
  let chatId: string;
  let chatDocument: string;
  let chatRoute: string;
  let chatTitle: string;
  let label: string;

  async function startHost(): Promise<CDP.Client> {
    ({ host, main } = await launchMainWindow(display, folders));
    return main;
  }

  async function stopHost(): Promise<void> {
    await closeMainWindow({ host, main });
    main = undefined;
  }

  const go = goWithinPage;
  const shows = pageShows;
  const log = () => host!.log();

  async function detachedTargets(): Promise<string[]> {
    const list = await fetch(`http://127.0.0.1:${host!.port}/json/list`).then((r) => r.json());
    return (list as Array<{ type: string; url: string }>)
      .filter((t) => t.type === 'page' && isDetachedPage(t.url))
      .map((t) => t.url);
  }

  /** The detached window's page once its chat (or other document) is drawn. */
  async function detachedPage(): Promise<CDP.Client> {
    const page = await host!.page(isDetachedPage);
    await waitFor('the detached window to start', () =>
      evaluate<boolean>(page, "document.documentElement.dataset.ready === 'true'"),
    );
    return page;
  }

  async function detachedAddress(page: CDP.Client): Promise<string> {
    return evaluate<string>(page, 'location.pathname + location.search');
  }

  /** Clicks "Pop out active tab" on the pane that holds the chat. */
  async function popOutChat(): Promise<void> {
    await clickOn(
      main!,
      'the pop-out button of the chat pane',
      `${paneHolding(chatDocument)}?.querySelector('button[aria-label=${JSON.stringify(uiText('ru', 'workspace.popOut'))}]')`,
    );
  }

  /** Opens the chat from the chat list drawn in the main window. */
  async function openChatFromList(): Promise<void> {
    await clickOn(
      main!,
      'the chat in the list',
      `[...(${paneHolding('doc:chats')})?.querySelectorAll('button') ?? []].find((b) => b.textContent.includes(${JSON.stringify(piet.username)}))`,
    );
  }

  /** Clicks the detached window's title-bar close button; the window goes away under the click. */
  async function closeFromTitleBar(page: CDP.Client): Promise<void> {
    const close = uiText('ru', 'common.windowClose');
    await waitFor('the title-bar close button', () =>
      evaluate<boolean>(
        page,
        `(() => { const b = document.querySelector('header button[aria-label=${JSON.stringify(close)}]');
           if (!b) return false; setTimeout(() => b.click(), 0); return true; })()`,
      ),
    );
    await waitFor('the detached window to close', async () => (await detachedTargets()).length === 0);
  }

  /** Whether the web view's local storage on disk holds every one of `needles`. */
  function layoutOnDisk(needles: string[]): boolean {
    const dir = join(folders.appData, 'QtWebEngine', 'zelta', 'Local Storage');
    if (!existsSync(dir)) return false;
    return filesUnder(dir).some(({ bytes }) =>
      needles.every((needle) => bytes.includes(needle, 0, 'latin1') || bytes.includes(needle, 0, 'utf16le')),
    );
  }

  const count = (text: string, needle: string) => text.split(needle).length - 1;

  beforeAll(async () => {
    display = await startVirtualDisplay();
    service = await startServiceWithClient();
    folders = makeUserFolders();
    [hana, piet] = await Promise.all(['hana_ws', 'piet_ws'].map((name) => registerUser(service, name)));
    chatId = (await api(service, `/direct-chat/${hana.id}`, { body: {}, token: piet.token })).json.data.id;
    chatDocument = `doc:chat:${chatId}`;
    chatRoute = threadPath(chatId);
    const hello = await api(service, `/chats/${chatId}/messages`, {
      body: { content: 'hello from piet' },
      token: piet.token,
    });
    expect(hello.status).toBeLessThan(300);

    const page = await startHost();
    await go(page, `/login?next=${encodeURIComponent('/chats')}`);
    await typeInto(page, '#auth-login', hana.username);
    await typeInto(page, '#auth-password', hana.password);
    await clickButton(page, uiText('ru', 'auth.signIn'));
    await waitForPath(page, (path) => path === '/chats');
  });

  afterAll(async () => {
    await stopHost();
    await service?.stop();
    await display?.stop();
    if (folders) rmSync(folders.root, { recursive: true, force: true });
  });

  it('opens a chat beside the list, keeps the layout over a restart and runs the pane smoke check', async () => {
    const page = main!;
    await waitFor('the chat list as the only document', async () => {
      const panes = await drawnPanes(page);
      return panes.length === 1 && panes[0].tabs.join() === 'doc:chats';
    });
    await openChatFromList();
    await waitForPath(page, (path) => path === chatRoute);
    const panes = await waitFor('the chat in a pane beside the list', async () => {
      const drawn = await drawnPanes(page);
      return drawn.length === 2 && drawn[1].tabs.includes(chatDocument) ? drawn : undefined;
    });
    expect(panes).toEqual([
      { id: expect.any(String), tabs: ['doc:chats'], active: 'doc:chats' },
      { id: expect.any(String), tabs: [chatDocument], active: chatDocument },
    ]);
    await waitFor('the thread in the chat pane', () =>
      evaluate<boolean>(
        page,
        `!!${paneHolding(chatDocument)}?.querySelector('[data-chat-surface="pane"]')?.innerText.includes('hello from piet')`,
      ),
    );
    // The tab takes the chat's name once the thread knows it.
    chatTitle = await waitFor('the chat title on the tab', () =>
      evaluate<string>(
        page,
        `document.querySelector('[role="tab"][data-document-id=${JSON.stringify(chatDocument)}]')?.title ?? ''`,
      ).then((title) => (title.includes(piet.username) ? title : undefined)),
    );

    const stored = await waitFor('the saved layout', async () => {
      const layout = await storedLayout(page);
      return layout && storedGroups(layout.root).length === 2 ? layout : undefined;
    });
    expect(stored.root).toMatchObject({ type: 'split', direction: 'row' });
    expect(storedGroups(stored.root).map((group) => [group.id, group.documentIds])).toEqual(
      panes.map((pane) => [pane.id, pane.tabs]),
    );
    expect(stored.documents[chatDocument]).toMatchObject({ kind: 'chat', route: chatRoute });

    // The web view writes its storage to disk a little later; the host is then ended as a crash would end it.
    await waitFor(
      'the layout on disk',
      () => layoutOnDisk([LAYOUT_KEY, chatDocument, ...panes.map((pane) => pane.id)]),
      30_000,
    );
    // The next start runs the pane smoke check once, as the trigger file asks.
    const trigger = join(folders.appData, 'logs', 'pane-smoke.trigger');
    writeFileSync(trigger, '');
    const logBefore = log().length;
    await stopHost();
    const restarted = await startHost();
    await waitFor('the restored session', () => log().slice(logBefore).includes('auth_bootstrap:restored:user='));
    await go(restarted, '/chats');
    await waitFor('the same panes and tabs after the restart', async () => {
      const drawn = await drawnPanes(restarted);
      return JSON.stringify(drawn.map((pane) => [pane.id, pane.tabs])) ===
        JSON.stringify(panes.map((pane) => [pane.id, pane.tabs]))
        ? drawn
        : undefined;
    });

    const smoke = await waitFor('the pane smoke check to finish', () => {
      const lines = log().slice(logBefore);
      const start = /\[INFO\] pane_smoke:start:(__pane_smoke__\d+)\n/.exec(lines);
      return start && lines.includes(`[INFO] pane_smoke:done:${start[1]}\n`) ? { lines, id: start[1] } : undefined;
    });
    expect(smoke.lines.indexOf(`pane_smoke:done:${smoke.id}`)).toBeGreaterThan(
      smoke.lines.indexOf(`pane_smoke:start:${smoke.id}`),
    );
    expect(smoke.lines).not.toMatch(/pane_smoke:(warn|error)/);
    expect(count(smoke.lines, 'pane_smoke:start:')).toBe(1);
    await waitFor('the trigger file to go', () => !existsSync(trigger));
  });

  it('pops the chat out into its own window, where live messages arrive, and re-uses that window', async () => {
    const page = main!;
    await popOutChat();
    const detached = await detachedPage();
    const opened = await waitFor('the open line', () =>
      new RegExp(`\\[INFO\\] workspace_detach_open:(detached-[0-9a-f]{16}):${chatRoute}\\n`).exec(log()),
    );
    label = opened[1];
    expect(await detachedAddress(detached)).toBe(`/desktop/detached?${new URLSearchParams({ route: chatRoute })}`);
    await waitFor('the detached window title', async () =>
      (await visibleWindowTitles(display.display)).includes(`${chatTitle} - ${APP_TITLE}`),
    );
    await waitFor('the chat in the detached window', () => shows(detached, 'hello from piet'));

    // The tab left the main window (its pane stays, empty) and the saved layout.
    await waitFor('the tab to leave the main window', async () =>
      (await drawnPanes(page)).every((pane) => !pane.tabs.includes(chatDocument)),
    );
    expect((await storedLayout(page))?.documents[chatDocument]).toBeUndefined();

    const live = await api(service, `/chats/${chatId}/messages`, {
      body: { content: 'live into the detached window' },
      token: piet.token,
    });
    expect(live.status).toBeLessThan(300);
    await waitFor('the live message in the detached window', () => shows(detached, 'live into the detached window'));
    // Nothing brought the tab back meanwhile (the main window's own route change, say).
    expect((await drawnPanes(page)).flatMap((pane) => pane.tabs)).not.toContain(chatDocument);

    // Opened in the main window again and popped out again: the same window comes forward.
    await openChatFromList();
    await waitFor('the chat back as a tab in the main window', async () =>
      (await drawnPanes(page)).some((pane) => pane.active === chatDocument),
    );
    await popOutChat();
    await waitFor('the focus line', () =>
      log().includes(`[INFO] workspace_detach_focus_existing:${label}:${chatRoute}\n`),
    );
    await waitFor('the tab to leave the main window again', async () =>
      (await drawnPanes(page)).every((pane) => !pane.tabs.includes(chatDocument)),
    );
    expect(await detachedTargets()).toHaveLength(1);
    expect(count(log(), `workspace_detach_open:${label}:`)).toBe(1);
    expect(
      (await visibleWindowTitles(display.display)).filter((t) => t === `${chatTitle} - ${APP_TITLE}`),
    ).toHaveLength(1);
    await detached.close();
  });

  it('returns the chat to the main window with one navigation and no second re-attach', async () => {
    const page = main!;
    const detached = await detachedPage();
    await page.Page.enable();
    let navigations = 0;
    const stopCounting = page.Page.frameNavigated(({ frame }) => {
      if (!frame.parentId) navigations += 1;
    });
    try {
      await clickOn(
        detached,
        'the return button',
        `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(uiText('ru', 'workspace.detached.returnToMain'))})`,
      ).catch((error: unknown) => {
        // The window may close before the release is acknowledged.
        if (!/closed|navigated/.test(String(error))) throw error;
      });
      await waitFor('the detached window to close', async () => (await detachedTargets()).length === 0);
      await waitFor('the skip line', () => log().includes(`[INFO] workspace_detach_close_skip_reattach:${label}\n`));
      const lines = log();
      const returned = lines.lastIndexOf(`[INFO] workspace_detach_return:${label}:${chatRoute}\n`);
      expect(returned).toBeGreaterThan(-1);
      expect(lines.lastIndexOf(`workspace_detach_close_skip_reattach:${label}`)).toBeGreaterThan(returned);
      expect(lines).not.toContain(`workspace_detach_auto_reattach:${label}:`);

      await waitForPath(page, (path) => path === chatRoute, 'the main window at the chat');
      await waitFor('the chat as a document in the main window', async () =>
        (await drawnPanes(page)).some((pane) => pane.active === chatDocument),
      );
      await waitFor('the thread in the main window', () => shows(page, 'live into the detached window'));
      // Settle: a second navigation would have followed the close at once.
      await new Promise((r) => setTimeout(r, 500));
      expect(navigations).toBe(1);
    } finally {
      stopCounting();
    }
  });

  it('re-attaches the chat when its window is closed from the title bar', async () => {
    const page = main!;
    const opens = count(log(), `workspace_detach_open:${label}:`);
    await popOutChat();
    const detached = await detachedPage();
    await waitFor('a new window', () => count(log(), `workspace_detach_open:${label}:`) === opens + 1);
    await waitFor('the tab to leave the main window', async () =>
      (await drawnPanes(page)).every((pane) => !pane.tabs.includes(chatDocument)),
    );
    await waitFor('the chat in the detached window', () => shows(detached, 'hello from piet'));

    await closeFromTitleBar(detached);
    await waitFor('the re-attach line', () =>
      log().includes(`[INFO] workspace_detach_auto_reattach:${label}:${chatRoute}\n`),
    );
    await waitForPath(page, (path) => path === chatRoute, 'the main window at the chat');
    await waitFor('the tab back in the main window', async () =>
      (await drawnPanes(page)).some((pane) => pane.active === chatDocument),
    );
  });

  it('re-targets a detached chat to its details and lands the main window there when closed', async () => {
    const page = main!;
    await popOutChat();
    const detached = await detachedPage();
    await waitFor('the chat in the detached window', () => shows(detached, 'hello from piet'));
    await waitFor('the detached chat title', async () =>
      (await visibleWindowTitles(display.display)).includes(`${chatTitle} - ${APP_TITLE}`),
    );

    await clickOn(
      detached,
      'the details button',
      `document.querySelector('[data-chat-surface] header button[aria-label=${JSON.stringify(uiText('ru', 'chat.details'))}]')`,
    );
    const profileRoute = `/profile/${encodeURIComponent(piet.id)}`;
    await waitFor(
      'the re-targeted address',
      async () =>
        (await detachedAddress(detached)) === `/desktop/detached?${new URLSearchParams({ route: profileRoute })}`,
    );
    const profileTitle = uiText('ru', 'workspace.kinds.profile_user').replace('{{id}}', piet.id);
    await waitFor('the re-targeted title', async () => {
      const titles = await visibleWindowTitles(display.display);
      return titles.includes(`${profileTitle} - ${APP_TITLE}`) && !titles.includes(`${chatTitle} - ${APP_TITLE}`);
    });

    await closeFromTitleBar(detached);
    await waitFor('the re-attach line', () =>
      log().includes(`[INFO] workspace_detach_auto_reattach:${label}:${profileRoute}\n`),
    );
    await waitForPath(page, (path) => path === profileRoute, 'the main window at the details');
  });
});
