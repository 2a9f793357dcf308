// Desktop only: web, mail and phone links leave the app through the host's
// shell open action instead of navigating the window.
import { detectRuntime } from '../runtime/detectRuntime';
import { invokeHost } from '../host/hostBridge';

const EXTERNAL_SCHEME = /^(?:https?|mailto|tel):/i;

/**
 * Whether an address belongs outside the app: an http(s), mailto or tel
 * address that is not one of the app's own pages (same origin as this page).
 */
export function isExternalAddress(address: string): boolean {
  if (!EXTERNAL_SCHEME.test(address)) return false;
  if (!/^https?:/i.test(address)) return true;
  try {
    return new URL(address).origin !== window.location.origin;
  } catch {
    return true;
  }
}

function resolveAddress(value: string | URL): string {
  const text = String(value).trim();
  try {
    return new URL(text, window.location.href).href;
  } catch {
    return text;
  }
}

function openOutside(url: string): void {
  invokeHost('desktop_open_external', { url }).catch((error: unknown) => {
    console.warn('[LinkInterception] Failed to open external link:', error);
  });
}

function anchorAddress(anchor: Element): string {
  if (anchor instanceof HTMLAnchorElement && anchor.href) return anchor.href;
  return anchor.getAttribute('href') ?? '';
}

/**
 * Sends clicks on external links and `window.open` calls for external
 * addresses to the host. Does nothing outside the desktop runtime. Answers
 * the function that removes both.
 */
export function installLinkInterception(): () => void {
  if (typeof window === 'undefined' || detectRuntime() !== 'desktop') return () => {};

  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented || !(event.target instanceof Element)) return;
    const anchor = event.target.closest('a[href]');
    if (!anchor) return;
    const address = anchorAddress(anchor);
    if (!isExternalAddress(address)) return;
    event.preventDefault();
    openOutside(address);
  };

  const previousOpen = window.open;
  const interceptedOpen: typeof window.open = (url, target, features) => {
    if (url !== undefined && url !== null) {
      const address = resolveAddress(url);
      if (isExternalAddress(address)) {
        openOutside(address);
        return null;
      }
    }
    return previousOpen.call(window, url, target, features);
  };

  document.addEventListener('click', onClick, true);
  window.open = interceptedOpen;
  return () => {
    document.removeEventListener('click', onClick, true);
    if (window.open === interceptedOpen) window.open = previousOpen;
  };
}
