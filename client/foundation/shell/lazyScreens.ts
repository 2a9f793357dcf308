// Every screen and layout is its own module, fetched on first use.
import { createElement, lazy, useState, type ComponentType } from 'react';
import { ensureMessagingTexts } from '../i18n';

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

// Messaging screens: one chunk each, none of them reachable from the sign-in
// route; each arrives together with the messaging texts it shows.
const withMessagingTexts = <T>(screen: Promise<T>): Promise<T> =>
  Promise.all([screen, ensureMessagingTexts()]).then(([module]) => module);

export const ChatListScreen = lazy(() =>
  withMessagingTexts(import('../../messaging/screens/ChatListScreen')).then((m) => ({ default: m.ChatListScreen })),
);
// The open-chat screen is fetched ahead of need (see preloadChatThreadScreenWhenIdle). Once it is
// there it is drawn directly: React.lazy would first suspend for a render even then.
let loadedChatThreadScreen: ComponentType | null = null;
const loadChatThreadScreen = () =>
  withMessagingTexts(import('../../messaging/screens/ChatThreadScreen')).then(
    (m) => (loadedChatThreadScreen = m.ChatThreadScreen),
  );
const LazyChatThreadScreen = lazy(() => loadChatThreadScreen().then((screen) => ({ default: screen })));

export function ChatThreadScreen() {
  // One kind of element for the life of the mount, so a screen is never remounted by the switch.
  const [Screen] = useState<ComponentType>(() => loadedChatThreadScreen ?? LazyChatThreadScreen);
  return createElement(Screen);
}

/**
 * Fetches the open-chat screen once the page is idle, so that opening a chat
 * from the list waits only for its messages. Answers a canceller.
 */
export function preloadChatThreadScreenWhenIdle(): () => void {
  const load = () => void loadChatThreadScreen().catch(() => undefined);
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(load, { timeout: 2000 });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(load, 200);
  return () => clearTimeout(handle);
}

export const ChatInfoScreen = lazy(() =>
  withMessagingTexts(import('../../messaging/screens/ChatInfoScreen')).then((m) => ({ default: m.ChatInfoScreen })),
);
export const GroupsScreen = lazy(() =>
  withMessagingTexts(import('../../messaging/screens/GroupsScreen')).then((m) => ({ default: m.GroupsScreen })),
);
export const ChannelsScreen = lazy(() =>
  withMessagingTexts(import('../../messaging/screens/ChannelsScreen')).then((m) => ({ default: m.ChannelsScreen })),
);
export const SharedMessagePage = lazy(() =>
  withMessagingTexts(import('../../messaging/screens/SharedMessagePage')).then((m) => ({
    default: m.SharedMessagePage,
  })),
);
