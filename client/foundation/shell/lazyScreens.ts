// Every screen and layout of the shell is its own module, fetched on first use
// or ahead of it (`prefetchShellModules`); the subsystems' screens come from
// the screen registry.
import { deferredModule } from './deferredModule';

export const shellModules = {
  PublicLayout: deferredModule(() => import('./PublicLayout').then((m) => m.PublicLayout)),
  NavigationShell: deferredModule(() => import('./NavigationShell').then((m) => m.NavigationShell)),
  SectionUnavailable: deferredModule(() => import('./SectionUnavailable').then((m) => m.SectionUnavailable)),
  NotFoundPage: deferredModule(() => import('./NotFoundPage').then((m) => m.NotFoundPage)),
  ServerErrorPage: deferredModule(() => import('./ServerErrorPage').then((m) => m.ServerErrorPage)),
  CallLauncher: deferredModule(() => import('./CallLauncher').then((m) => m.CallLauncher)),
  AuthScreen: deferredModule(() => import('../session/AuthScreen').then((m) => m.AuthScreen)),
  QueryCacheProvider: deferredModule(() => import('../http/QueryCacheProvider').then((m) => m.default)),
};

export type ShellModuleName = keyof typeof shellModules;

export const PublicLayout = shellModules.PublicLayout.Component;
export const NavigationShell = shellModules.NavigationShell.Component;
export const SectionUnavailable = shellModules.SectionUnavailable.Component;
export const NotFoundPage = shellModules.NotFoundPage.Component;
export const ServerErrorPage = shellModules.ServerErrorPage.Component;
export const CallLauncher = shellModules.CallLauncher.Component;
export const AuthScreen = shellModules.AuthScreen.Component;
export const QueryCacheProvider = shellModules.QueryCacheProvider.Component;

/** Fetches the modules; settles once each has arrived or failed (a failure is left for its render to retry and report). */
export function prefetchShellModules(names: readonly ShellModuleName[]): Promise<void> {
  return Promise.all(names.map((name) => shellModules[name].load().catch(() => undefined))).then(() => undefined);
}
