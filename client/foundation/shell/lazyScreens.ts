// Every screen and layout of the shell is its own module, fetched on first use;
// the subsystems' screens come from the screen registry.
import { lazy } from 'react';

export const PublicLayout = lazy(() => import('./PublicLayout').then((m) => ({ default: m.PublicLayout })));
export const NavigationShell = lazy(() => import('./NavigationShell').then((m) => ({ default: m.NavigationShell })));
export const SectionUnavailable = lazy(() =>
  import('./SectionUnavailable').then((m) => ({ default: m.SectionUnavailable })),
);
export const NotFoundPage = lazy(() => import('./NotFoundPage').then((m) => ({ default: m.NotFoundPage })));
export const ServerErrorPage = lazy(() => import('./ServerErrorPage').then((m) => ({ default: m.ServerErrorPage })));
export const CallLauncher = lazy(() => import('./CallLauncher').then((m) => ({ default: m.CallLauncher })));
export const AuthScreen = lazy(() => import('../session/AuthScreen').then((m) => ({ default: m.AuthScreen })));
export const QueryCacheProvider = lazy(() => import('../http/QueryCacheProvider'));
