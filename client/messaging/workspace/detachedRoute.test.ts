import { describe, expect, it } from 'vitest';
import { detachedWindowAddress, readDetachedRoute } from './detachedRoute';

describe('detached window address', () => {
  it.each([
    ['a plain route', '/orders', '/desktop/detached?route=%2Forders'],
    [
      'a route with a query and spaces',
      '/chats/thread/c 1?x=a&y=b',
      '/desktop/detached?route=%2Fchats%2Fthread%2Fc+1%3Fx%3Da%26y%3Db',
    ],
  ])('%s is form-URL-encoded and reads back', (_name, route, address) => {
    expect(detachedWindowAddress(route)).toBe(address);
    expect(readDetachedRoute(address.slice(address.indexOf('?')))).toBe(route);
  });

  it.each([
    ['no query', ''],
    ['an empty value', '?route='],
    ['another key only', '?other=%2Fwallet'],
  ])('reads null for %s', (_name, search) => {
    expect(readDetachedRoute(search)).toBeNull();
  });
});
