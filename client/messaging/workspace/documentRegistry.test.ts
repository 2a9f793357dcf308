import { describe, expect, it } from 'vitest';
import { documentForRoute, isDocumentRoute, routePathAndQuery } from './documentRegistry';

describe('documentForRoute', () => {
  it.each<[string, string, string, string, string, string, string]>([
    // route, kind, title, icon, id, dedupe key
    ['chat list', '/chats', 'chat.workspace', 'Chats', 'chats', 'doc:chats', 'singleton:chats'],
    ['chat thread', '/chats/thread/c42', 'chat', 'Chat', 'chats', 'doc:chat:c42', 'chat:c42'],
    ['wallet', '/wallet', 'wallet', 'Wallet', 'wallet', 'doc:wallet', 'singleton:wallet'],
    [
      'my listings',
      '/products/my',
      'products.mine',
      'My Listings',
      'products',
      'doc:products-my',
      'singleton:products-my',
    ],
    [
      'create listing',
      '/products/my/new',
      'products.create',
      'Create Listing',
      'products',
      'doc:products-create',
      'singleton:products-create',
    ],
    [
      'edit listing',
      '/products/my/p7/edit',
      'products.edit',
      'Edit p7',
      'products',
      'doc:product-edit:p7',
      'product-edit:p7',
    ],
    ['product', '/products/p7', 'product.detail', 'Product p7', 'products', 'doc:product:p7', 'product:p7'],
    ['orders', '/orders', 'orders', 'Orders', 'orders', 'doc:orders', 'singleton:orders'],
    ['p2p', '/p2p', 'p2p', 'P2P Exchange', 'wallet', 'doc:p2p', 'singleton:p2p'],
    ['channels', '/channels', 'channels', 'Channels', 'channels', 'doc:channels', 'singleton:channels'],
    ['work hub', '/work', 'work.hub', 'Work Hub', 'work', 'doc:work-hub', 'singleton:work-hub'],
    ['resume', '/work/resume', 'work.resume', 'Resume Builder', 'work', 'doc:work-resume', 'singleton:work-resume'],
    [
      'create job',
      '/work/jobs/new',
      'work.create-job',
      'Create Job',
      'work',
      'doc:work-create-job',
      'singleton:work-create-job',
    ],
    ['job', '/work/jobs/j1', 'work.job', 'Job j1', 'work', 'doc:work-job:j1', 'work-job:j1'],
    [
      'contract',
      '/work/contracts/k1/workspace',
      'work.contract',
      'Contract k1',
      'work',
      'doc:work-contract:k1',
      'work-contract:k1',
    ],
    ['own profile', '/profile', 'profile.self', 'Profile', 'profile', 'doc:profile-self', 'singleton:profile-self'],
    ['user profile', '/profile/u1', 'profile.user', 'Profile u1', 'profile', 'doc:profile:u1', 'profile:u1'],
    ['chat info', '/chats/info/c42', 'chat.info', 'Chat c42', 'chats', 'doc:chat-info:c42', 'chat-info:c42'],
    ['settings', '/settings', 'settings', 'Settings', 'settings', 'doc:settings', 'singleton:settings'],
    ['storage', '/storage', 'storage', 'Internal Storage', 'storage', 'doc:storage', 'singleton:storage'],
    ['disputes', '/disputes', 'disputes', 'Disputes', 'alerts', 'doc:disputes', 'singleton:disputes'],
    ['groups', '/groups', 'groups', 'Groups', 'groups', 'doc:groups', 'singleton:groups'],
    [
      'notifications',
      '/notifications',
      'notifications',
      'Notifications',
      'notifications',
      'doc:notifications',
      'singleton:notifications',
    ],
    [
      'trust rating',
      '/trust-rating',
      'trust-rating',
      'Trust Rating',
      'rating',
      'doc:trust-rating',
      'singleton:trust-rating',
    ],
    [
      'seller dashboard',
      '/seller-dashboard',
      'seller-dashboard',
      'Seller Dashboard',
      'seller-dashboard',
      'doc:seller-dashboard',
      'singleton:seller-dashboard',
    ],
    ['discovery', '/discovery', 'discovery', 'Discovery', 'discovery', 'doc:discovery', 'singleton:discovery'],
    ['favorites', '/favorites', 'favorites', 'Favorites', 'favorites', 'doc:favorites', 'singleton:favorites'],
    ['reviews', '/reviews', 'reviews', 'Reviews', 'reviews', 'doc:reviews', 'singleton:reviews'],
    ['activity', '/activity', 'activity', 'Activity', 'activity', 'doc:activity', 'singleton:activity'],
    ['posts', '/posts', 'posts', 'Posts', 'activity', 'doc:posts', 'singleton:posts'],
    ['post', '/posts/42', 'post', 'Post 42', 'activity', 'doc:post:42', 'post:42'],
    ['bots', '/app/bots', 'bots.marketplace', 'Bots', 'bots', 'doc:bots-marketplace', 'singleton:bots-marketplace'],
    ['bot', '/app/bots/b9', 'bot', 'Bot b9', 'bots', 'doc:bot:b9', 'bot:b9'],
  ])('%s', (_name, route, kind, title, iconKey, id, dedupeKey) => {
    const document = documentForRoute(route);
    expect(document).toMatchObject({ kind, title, iconKey, id, dedupeKey, route, closable: true, restorable: true });
    expect(document?.singleton).toBe(dedupeKey.startsWith('singleton:'));
  });

  it.each([
    ['a literal row before a parameter row', '/products/my', 'products.mine'],
    ['"new" before a job id', '/work/jobs/new', 'work.create-job'],
    ['a product id that looks like a path word', '/products/new', 'product.detail'],
  ])('first match wins: %s', (_name, route, kind) => {
    expect(documentForRoute(route)?.kind).toBe(kind);
  });

  it('carries path parameters, decoded, and leaves params out without any', () => {
    expect(documentForRoute('/chats/thread/a%2Fb%20c')).toMatchObject({
      id: 'doc:chat:a/b c',
      params: { chatId: 'a/b c' },
      route: '/chats/thread/a%2Fb%20c',
    });
    expect(documentForRoute('/wallet')).not.toHaveProperty('params');
  });

  it.each([
    ['a missing chat id', '/chats/thread/', 'doc:chat:unknown', 'chat:unknown', 'Chat'],
    ['a missing product id', '/products/my//edit', 'doc:product-edit:unknown', 'product-edit:unknown', 'Edit listing'],
    ['a missing post id', '/posts/', 'doc:post:unknown', 'post:unknown', 'Post '],
  ])('%s reads as "unknown" in keys and "" in titles', (_name, route, id, dedupeKey, title) => {
    const document = documentForRoute(route);
    expect(document).toMatchObject({ id, dedupeKey, title });
    expect(document).not.toHaveProperty('params');
  });

  it.each([
    [
      'an absolute address keeps path and query only',
      'https://example.com/wallet?tab=history#top',
      '/wallet?tab=history',
    ],
    ['a relative route keeps its query', '/chats/thread/c1?focus=m5', '/chats/thread/c1?focus=m5'],
  ])('%s', (_name, route, expected) => {
    expect(documentForRoute(route)?.route).toBe(expected);
    expect(routePathAndQuery(route)).toBe(expected);
  });

  it.each([
    ['an unregistered route', '/search'],
    ['a longer path than any pattern', '/wallet/extra'],
    ['a trailing slash on a literal route', '/wallet/'],
    ['a prefix of a pattern', '/work/contracts/k1'],
    ['the detached window page', '/desktop/detached?route=%2Fwallet'],
  ])('answers null for %s', (_name, route) => {
    expect(documentForRoute(route)).toBeNull();
    expect(isDocumentRoute(route)).toBe(false);
  });
});
