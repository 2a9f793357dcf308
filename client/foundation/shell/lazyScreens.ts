// Every screen and layout of the shell is its own module, fetched on first use;
// the subsystems' screens come from the screen registry. `shellModules` holds
// the fetch of each, shared by its lazy component and by `prefetchShellModules`.
import { lazy } from 'react';

export const shellModules = {
  PublicLayout: () => import('./PublicLayout').then((m) => m.PublicLayout),
  NavigationShell: () => import('./NavigationShell').then((m) => m.NavigationShell),
  SectionUnavailable: () => import('./SectionUnavailable').then((m) => m.SectionUnavailable),
  NotFoundPage: () => import('./NotFoundPage').then((m) => m.NotFoundPage),
  ServerErrorPage: () => import('./ServerErrorPage').then((m) => m.ServerErrorPage),
  CallLauncher: () => import('./CallLauncher').then((m) => m.CallLauncher),
  AuthScreen: () => import('../session/AuthScreen').then((m) => m.AuthScreen),
  QueryCacheProvider: () => import('../http/QueryCacheProvider').then((m) => m.default),
};

export type ShellModuleName = keyof typeof shellModules;

type LazyLoadable = Parameters<typeof lazy>[0] extends () => Promise<{ default: infer C }> ? C : never;

function lazyOf<Component extends LazyLoadable>(load: () => Promise<Component>) {
  return lazy(() => load().then((component) => ({ default: component })));
}

export const PublicLayout = lazyOf(shellModules.PublicLayout);
export const NavigationShell = lazyOf(shellModules.NavigationShell);
export const SectionUnavailable = lazyOf(shellModules.SectionUnavailable);
export const NotFoundPage = lazyOf(shellModules.NotFoundPage);
export const ServerErrorPage = lazyOf(shellModules.ServerErrorPage);
export const CallLauncher = lazyOf(shellModules.CallLauncher);
export const AuthScreen = lazyOf(shellModules.AuthScreen);
export const QueryCacheProvider = lazyOf(shellModules.QueryCacheProvider);

/** Starts fetching the modules; a failed fetch is left for the render to retry and report. */
export function prefetchShellModules(names: readonly ShellModuleName[]): void {
  for (const name of names) void shellModules[name]().catch(() => undefined);
}
