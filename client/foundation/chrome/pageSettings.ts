// Page-level settings the application root installs: the desktop body class
// and the viewport variables that layouts use instead of `vh`, which mobile
// browsers and on-screen keyboards get wrong.
import { detectRuntime } from '../runtime/detectRuntime';

export const DESKTOP_BODY_CLASS = 'desktop-runtime';

function updateViewportVariables(): void {
  const viewport = window.visualViewport;
  const height = viewport?.height ?? window.innerHeight;
  const offsetTop = viewport?.offsetTop ?? 0;
  const style = document.documentElement.style;
  style.setProperty('--app-vh', `${Math.round(height)}px`);
  style.setProperty('--keyboard-inset', `${Math.max(0, Math.round(window.innerHeight - height - offsetTop))}px`);
}

/** Installs the body class and the viewport variables; answers the uninstaller. */
export function installPageSettings(): () => void {
  if (typeof window === 'undefined') return () => {};
  const desktop = detectRuntime() === 'desktop';
  if (desktop) document.body.classList.add(DESKTOP_BODY_CLASS);

  updateViewportVariables();
  const viewport = window.visualViewport;
  window.addEventListener('resize', updateViewportVariables);
  window.addEventListener('orientationchange', updateViewportVariables);
  viewport?.addEventListener('resize', updateViewportVariables);
  viewport?.addEventListener('scroll', updateViewportVariables);

  return () => {
    window.removeEventListener('resize', updateViewportVariables);
    window.removeEventListener('orientationchange', updateViewportVariables);
    viewport?.removeEventListener('resize', updateViewportVariables);
    viewport?.removeEventListener('scroll', updateViewportVariables);
    if (desktop) document.body.classList.remove(DESKTOP_BODY_CLASS);
  };
}
