import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installLinkInterception } from './linkInterception';
import { installFakeDesktopHost, type FakeDesktopHost } from '../host/fakeDesktopHost';

/** Clicks a link and answers whether the interception cancelled the click. */
function clickLink(href: string): boolean {
  const anchor = document.createElement('a');
  anchor.setAttribute('href', href);
  const label = document.createElement('span');
  label.textContent = 'link';
  anchor.appendChild(label);
  document.body.appendChild(anchor);
  let cancelled = false;
  // Runs after the capturing interception; stops jsdom from navigating.
  const afterInterception = (event: Event) => {
    cancelled = event.defaultPrevented;
    event.preventDefault();
  };
  document.addEventListener('click', afterInterception);
  label.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  document.removeEventListener('click', afterInterception);
  anchor.remove();
  return cancelled;
}

describe('link interception on the desktop', () => {
  let host: FakeDesktopHost;
  let previousOpen: ReturnType<typeof vi.fn>;
  let uninstall: () => void;

  beforeEach(() => {
    host = installFakeDesktopHost();
    previousOpen = vi.fn(() => null);
    vi.stubGlobal('open', previousOpen);
    uninstall = installLinkInterception();
  });

  afterEach(() => {
    uninstall();
    vi.unstubAllGlobals();
    host.uninstall();
  });

  it.each([
    ['a web address', 'https://example.org/page', 'https://example.org/page'],
    ['an http address in upper case', 'HTTP://Example.org', 'http://example.org/'],
    ['a mail address', 'mailto:team@example.org', 'mailto:team@example.org'],
    ['a phone number', 'tel:+10000000', 'tel:+10000000'],
  ])('sends %s to the system and keeps the page', async (_name, href, sent) => {
    expect(clickLink(href)).toBe(true);
    await vi.waitFor(() => expect(host.calls).toEqual([{ command: 'desktop_open_external', args: { url: sent } }]));
  });

  it.each([
    ['an app route', '/chats/1'],
    ['an absolute address of the app itself', `${window.location.origin}/orders`],
    ['an anchor on the page', '#top'],
  ])('leaves %s to the app', async (_name, href) => {
    expect(clickLink(href)).toBe(false);
    await Promise.resolve();
    expect(host.calls).toEqual([]);
  });

  it('leaves a click another handler already took', () => {
    const takeFirst = (event: Event) => event.preventDefault();
    window.addEventListener('click', takeFirst, true);
    clickLink('https://example.org');
    window.removeEventListener('click', takeFirst, true);
    expect(host.calls).toEqual([]);
  });

  it('replaces window.open for external addresses only', async () => {
    expect(window.open('https://example.org/doc', '_blank')).toBeNull();
    window.open('/wallet', '_self');
    await vi.waitFor(() =>
      expect(host.calls).toEqual([{ command: 'desktop_open_external', args: { url: 'https://example.org/doc' } }]),
    );
    expect(previousOpen).toHaveBeenCalledOnce();
    expect(previousOpen).toHaveBeenCalledWith('/wallet', '_self', undefined);
  });

  it('removes both on uninstall', () => {
    uninstall();
    expect(window.open).toBe(previousOpen);
    expect(clickLink('https://example.org')).toBe(false);
    expect(host.calls).toEqual([]);
  });
});

describe('link interception outside the desktop', () => {
  it('installs nothing', () => {
    const open = window.open;
    const uninstall = installLinkInterception();
    expect(window.open).toBe(open);
    expect(clickLink('https://example.org')).toBe(false);
    uninstall();
  });
});
