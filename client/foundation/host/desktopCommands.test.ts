import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import {
  clearPaneSmokeTrigger,
  isPaneSmokeTriggered,
  logToHost,
  openDetachedWindow,
  openExternalUrl,
  returnDetachedWindowToMain,
  saveBlobWithDialog,
  syncDetachedWindow,
  syncTrayUnread,
} from './desktopCommands';
import { invokeHost } from './hostBridge';
import { installFakeDesktopHost, withFakeDesktopHost, type FakeDesktopHost } from './fakeDesktopHost';

afterEach(() => {
  vi.restoreAllMocks();
});

describe('outside the desktop runtime', () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ['logToHost', () => logToHost('route_change:/chats'), undefined],
    ['pane smoke query', () => isPaneSmokeTriggered(), false],
    ['pane smoke clear', () => clearPaneSmokeTrigger(), undefined],
    ['syncTrayUnread', () => syncTrayUnread(true), undefined],
    ['open detached window', () => openDetachedWindow({ documentId: 'chat:1', route: '/chats/1', title: 'A' }), null],
    ['sync detached window', () => syncDetachedWindow('/chats/1', 'A'), null],
    ['return to main', () => returnDetachedWindowToMain('/chats/1'), null],
  ])('%s resolves harmlessly without a host', async (_name, call, expected) => {
    const warn = vi.spyOn(console, 'warn');
    await expect(call()).resolves.toBe(expected);
    expect(warn).not.toHaveBeenCalled();
  });

  it('invokeHost rejects without a bridge', async () => {
    await expect(invokeHost('desktop_log_file_path')).rejects.toBe('desktop host bridge is not available');
  });
});

describe('in the desktop runtime', () => {
  let host: FakeDesktopHost;
  withFakeDesktopHost((installed) => (host = installed));

  it('invokeHost rejects with the host error string', async () => {
    host.failures.set('desktop_window_minimize', 'failed to minimize window: gone');
    await expect(invokeHost('desktop_window_minimize')).rejects.toBe('failed to minimize window: gone');
  });

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['logToHost defaults to INFO', () => logToHost('boot'), 'desktop_log_event', { message: 'boot', level: 'INFO' }],
    ['logToHost with a level', () => logToHost('x', 'WARN'), 'desktop_log_event', { message: 'x', level: 'WARN' }],
    ['syncTrayUnread', () => syncTrayUnread(true), 'set_tray_unread_indicator', { hasUnread: true }],
    [
      'open detached window',
      () => openDetachedWindow({ documentId: 'chat:1', route: '/chats/1', title: 'Chat A' }),
      'desktop_workspace_open_detached_window',
      { documentId: 'chat:1', route: '/chats/1', title: 'Chat A' },
    ],
    [
      'sync detached window',
      () => syncDetachedWindow('/chats/1', 'Chat A'),
      'desktop_workspace_sync_detached_window',
      { route: '/chats/1', title: 'Chat A' },
    ],
    [
      'return to main',
      () => returnDetachedWindowToMain('/orders'),
      'desktop_workspace_return_to_main',
      { route: '/orders' },
    ],
  ])('%s sends its command', async (_name, call, command, args) => {
    await call();
    expect(host.calls).toEqual([{ command, args }]);
  });

  it.each([
    ['sync', () => syncDetachedWindow('', 'Chat A')],
    ['return', () => returnDetachedWindowToMain('')],
  ])('%s with an empty route sends nothing', async (_name, call) => {
    await expect(call()).resolves.toBeNull();
    expect(host.calls).toEqual([]);
  });

  it('detached window failures reach the caller', async () => {
    host.failures.set('desktop_workspace_return_to_main', 'main window is not available');
    await expect(returnDetachedWindowToMain('/chats')).rejects.toBe('main window is not available');
  });

  it('swallows log and pane smoke failures', async () => {
    for (const command of [
      'desktop_log_event',
      'desktop_is_pane_smoke_triggered',
      'desktop_clear_pane_smoke_trigger',
    ]) {
      host.failures.set(command, 'failed');
    }
    await expect(logToHost('x')).resolves.toBeUndefined();
    await expect(isPaneSmokeTriggered()).resolves.toBe(false);
    await expect(clearPaneSmokeTrigger()).resolves.toBeUndefined();
  });

  it.each([
    [true, true],
    ['true', false],
    [1, false],
    [null, false],
  ])('pane smoke answer %j counts as triggered: %s', async (answer, expected) => {
    host.answers.set('desktop_is_pane_smoke_triggered', answer);
    await expect(isPaneSmokeTriggered()).resolves.toBe(expected);
  });

  it('warns when the tray mark cannot be set', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.failures.set('set_tray_unread_indicator', 'tray icon is not available');
    await syncTrayUnread(false);
    expect(warn).toHaveBeenCalledWith('Failed to sync tray unread indicator:', 'tray icon is not available');
  });

  it.each([
    ['a chosen path', '/home/u/report.pdf', true],
    ['a cancelled dialog', null, false],
  ])('saveBlobWithDialog sends the bytes; %s answers %s', async (_name, answer, expected) => {
    host.answers.set('desktop_save_bytes_with_dialog', answer);
    const saved = await saveBlobWithDialog(new Blob([new Uint8Array([0, 127, 255])]), 'report.pdf');
    expect(saved).toBe(expected);
    expect(host.calls).toEqual([
      { command: 'desktop_save_bytes_with_dialog', args: { fileName: 'report.pdf', bytes: [0, 127, 255] } },
    ]);
  });
});

describe('saveBlobWithDialog in the browser', () => {
  it('clicks a temporary download link and releases the object URL', async () => {
    // jsdom has no object URLs; give URL the two functions for this test.
    const createObjectURL = vi.fn(() => 'blob:zelta/1');
    const revokeObjectURL = vi.fn();
    Object.assign(URL, { createObjectURL, revokeObjectURL });
    onTestFinished(() => {
      Reflect.deleteProperty(URL, 'createObjectURL');
      Reflect.deleteProperty(URL, 'revokeObjectURL');
    });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toBe('notes.txt');
      expect(this.getAttribute('href')).toBe('blob:zelta/1');
    });
    await expect(saveBlobWithDialog(new Blob(['hi']), 'notes.txt')).resolves.toBe(true);
    expect(click).toHaveBeenCalledOnce();
    expect(revokeObjectURL).toHaveBeenCalledWith('blob:zelta/1');
    expect(document.querySelector('a[download]')).toBeNull();
  });
});

describe('openExternalUrl', () => {
  let open: ReturnType<typeof vi.fn>;
  let opened: Window;
  beforeEach(() => {
    opened = { opener: window } as unknown as Window;
    open = vi.fn(() => opened);
    vi.stubGlobal('open', open);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('answers false for an address of spaces and opens nothing', async () => {
    const host = installFakeDesktopHost();
    await expect(openExternalUrl('   ')).resolves.toBe(false);
    expect(host.calls).toEqual([]);
    expect(open).not.toHaveBeenCalled();
    host.uninstall();
  });

  it('sends the trimmed address to the host on the desktop', async () => {
    const host = installFakeDesktopHost();
    await expect(openExternalUrl('  https://example.org/a  ')).resolves.toBe(true);
    expect(host.calls).toEqual([{ command: 'desktop_open_external', args: { url: 'https://example.org/a' } }]);
    expect(open).not.toHaveBeenCalled();
    host.uninstall();
  });

  it('falls back to a new browsing context when the host fails', async () => {
    const host = installFakeDesktopHost();
    host.failures.set('desktop_open_external', 'failed to open external url: no handler');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(openExternalUrl('https://example.org')).resolves.toBe(true);
    expect(warn).toHaveBeenCalledOnce();
    expect(open).toHaveBeenCalledWith('https://example.org', '_blank');
    expect(opened.opener).toBeNull();
    host.uninstall();
  });

  it('opens a new browsing context in the browser', async () => {
    await expect(openExternalUrl('mailto:a@b.c')).resolves.toBe(true);
    expect(open).toHaveBeenCalledWith('mailto:a@b.c', '_blank');
    // The new page cannot reach back into the app.
    expect(opened.opener).toBeNull();
  });

  it.each([
    ['its opened flag', { opened: false }, false],
    ['true without a flag', undefined, true],
  ])('on Android answers %s', async (_name, answer, expected) => {
    const openUrl = vi.fn(async () => answer);
    window.ZeltaMobile = { getPlatform: () => 'android', plugins: { ZeltaAppInfo: { openUrl } } };
    await expect(openExternalUrl(' https://example.org ')).resolves.toBe(expected);
    expect(openUrl).toHaveBeenCalledWith({ url: 'https://example.org' });
    expect(open).not.toHaveBeenCalled();
    delete window.ZeltaMobile;
  });
});
