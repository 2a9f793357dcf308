import { afterEach, describe, expect, it, vi } from 'vitest';
import { installPageSettings } from './pageSettings';
import { installFakeDesktopHost } from '../host/fakeDesktopHost';

function cssVariable(name: string): string {
  return document.documentElement.style.getPropertyValue(name);
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('installPageSettings', () => {
  it.each([
    ['desktop', true],
    ['web', false],
  ])('marks the body in the %s runtime: %s', (runtime, marked) => {
    const host = runtime === 'desktop' ? installFakeDesktopHost() : null;
    const uninstall = installPageSettings();
    expect(document.body.classList.contains('desktop-runtime')).toBe(marked);
    uninstall();
    expect(document.body.classList.contains('desktop-runtime')).toBe(false);
    host?.uninstall();
  });

  it('follows the visual viewport and the keyboard', () => {
    const viewport = Object.assign(new EventTarget(), { height: 767.6, offsetTop: 0 });
    vi.stubGlobal('visualViewport', viewport);
    vi.stubGlobal('innerHeight', 768);
    const uninstall = installPageSettings();
    expect(cssVariable('--app-vh')).toBe('768px');
    expect(cssVariable('--keyboard-inset')).toBe('0px');

    Object.assign(viewport, { height: 500, offsetTop: 20 });
    viewport.dispatchEvent(new Event('resize'));
    expect(cssVariable('--app-vh')).toBe('500px');
    expect(cssVariable('--keyboard-inset')).toBe('248px');

    Object.assign(viewport, { height: 800, offsetTop: 0 });
    viewport.dispatchEvent(new Event('scroll'));
    expect(cssVariable('--keyboard-inset')).toBe('0px');

    uninstall();
    Object.assign(viewport, { height: 300 });
    viewport.dispatchEvent(new Event('resize'));
    expect(cssVariable('--app-vh')).toBe('800px');
  });
});
