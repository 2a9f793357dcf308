// Every screen and layout is its own module, fetched on first use.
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
