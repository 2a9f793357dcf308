import { describe, expect, it } from 'vitest';
import { modulesForPath } from './firstRoute';
import { SCREEN_IDS } from './routeTable';

describe('modulesForPath', () => {
  const cases: [name: string, path: string, signedIn: boolean, shell: string[], registered: string | null][] = [
    ['sign-in: the screen alone, with no frame', '/login', false, ['AuthScreen'], null],
    ['registration', '/register', false, ['AuthScreen'], null],
    [
      'a chat: the shell and the registered thread',
      '/chats/thread/c1',
      true,
      ['QueryCacheProvider', 'NavigationShell'],
      SCREEN_IDS.chatThread,
    ],
    ['the chat list', '/chats', true, ['QueryCacheProvider', 'NavigationShell'], SCREEN_IDS.chatList],
    [
      'a call: the shell and the registered call screen',
      '/chats/c1/call',
      true,
      ['QueryCacheProvider', 'NavigationShell'],
      SCREEN_IDS.callRoute,
    ],
    ['the incoming call', '/incoming-call', true, ['QueryCacheProvider', 'NavigationShell'], SCREEN_IDS.incomingCall],
    ['a public section', '/catalog', false, ['QueryCacheProvider', 'PublicLayout', 'SectionUnavailable'], null],
    [
      'a shared message, public and registered',
      '/s/token',
      false,
      ['QueryCacheProvider', 'PublicLayout'],
      SCREEN_IDS.sharedMessage,
    ],
    ['adaptive, signed out', '/products', false, ['QueryCacheProvider', 'PublicLayout', 'SectionUnavailable'], null],
    ['adaptive, signed in', '/products', true, ['QueryCacheProvider', 'NavigationShell', 'SectionUnavailable'], null],
    [
      'a fixed path ranks above a parameter',
      '/products/my',
      false,
      ['QueryCacheProvider', 'NavigationShell', 'SectionUnavailable'],
      null,
    ],
    [
      'a parameter where no fixed path matches',
      '/products/p1',
      false,
      ['QueryCacheProvider', 'PublicLayout', 'SectionUnavailable'],
      null,
    ],
    ['an address no route takes', '/no/such/page', true, ['QueryCacheProvider', 'PublicLayout', 'NotFoundPage'], null],
    ['a route that only redirects', '/public/bots', false, [], null],
  ];
  it.each(cases)('%s', (_name, path, signedIn, shell, registered) => {
    expect(modulesForPath(path, signedIn)).toEqual({ shell, registeredScreen: registered });
  });
});
