// The document registry: which routes open as workspace documents, and the
// document each builds. Rows are tried in order; the first whose pattern
// matches the route's whole path wins.
import type { DocumentParamValue, WorkspaceDocument } from './workspaceTypes';

/** Relative routes resolve against this, so only a route's path and query count. */
const PLACEHOLDER_ORIGIN = 'http://workspace.invalid';

/** What ids and dedupe keys show for a missing route parameter; titles show "". */
const MISSING_PARAM = 'unknown';

interface DocumentKind {
  pattern: string;
  kind: string;
  iconKey: string;
  singleton: boolean;
  /** The id after "doc:": fixed for singletons, prefix + ":" + the parameter otherwise. */
  key: string;
  /** The parameter that ends the id and the dedupe key. */
  keyParam?: string;
  title: (param: string) => string;
}

const fixed = (pattern: string, kind: string, title: string, iconKey: string, key: string): DocumentKind => ({
  pattern,
  kind,
  iconKey,
  singleton: true,
  key,
  title: () => title,
});

const perParam = (
  pattern: string,
  kind: string,
  title: (param: string) => string,
  iconKey: string,
  key: string,
): DocumentKind => {
  const keyParam = /:(\w+)/.exec(pattern)?.[1];
  return { pattern, kind, iconKey, singleton: false, key, keyParam, title };
};

/** The 33 registered document kinds, in matching order. */
export const DOCUMENT_KINDS: readonly DocumentKind[] = [
  fixed('/chats', 'chat.workspace', 'Chats', 'chats', 'chats'),
  perParam('/chats/thread/:chatId', 'chat', () => 'Chat', 'chats', 'chat'),
  fixed('/wallet', 'wallet', 'Wallet', 'wallet', 'wallet'),
  fixed('/products/my', 'products.mine', 'My Listings', 'products', 'products-my'),
  fixed('/products/my/new', 'products.create', 'Create Listing', 'products', 'products-create'),
  perParam(
    '/products/my/:productId/edit',
    'products.edit',
    (id) => `Edit ${id || 'listing'}`,
    'products',
    'product-edit',
  ),
  perParam('/products/:productId', 'product.detail', (id) => `Product ${id}`, 'products', 'product'),
  fixed('/orders', 'orders', 'Orders', 'orders', 'orders'),
  fixed('/p2p', 'p2p', 'P2P Exchange', 'wallet', 'p2p'),
  fixed('/channels', 'channels', 'Channels', 'channels', 'channels'),
  fixed('/work', 'work.hub', 'Work Hub', 'work', 'work-hub'),
  fixed('/work/resume', 'work.resume', 'Resume Builder', 'work', 'work-resume'),
  fixed('/work/jobs/new', 'work.create-job', 'Create Job', 'work', 'work-create-job'),
  perParam('/work/jobs/:jobId', 'work.job', (id) => `Job ${id}`, 'work', 'work-job'),
  perParam('/work/contracts/:contractId/workspace', 'work.contract', (id) => `Contract ${id}`, 'work', 'work-contract'),
  fixed('/profile', 'profile.self', 'Profile', 'profile', 'profile-self'),
  perParam('/profile/:userId', 'profile.user', (id) => `Profile ${id}`, 'profile', 'profile'),
  perParam('/chats/info/:chatId', 'chat.info', (id) => `Chat ${id}`, 'chats', 'chat-info'),
  fixed('/settings', 'settings', 'Settings', 'settings', 'settings'),
  fixed('/storage', 'storage', 'Internal Storage', 'storage', 'storage'),
  fixed('/disputes', 'disputes', 'Disputes', 'alerts', 'disputes'),
  fixed('/groups', 'groups', 'Groups', 'groups', 'groups'),
  fixed('/notifications', 'notifications', 'Notifications', 'notifications', 'notifications'),
  fixed('/trust-rating', 'trust-rating', 'Trust Rating', 'rating', 'trust-rating'),
  fixed('/seller-dashboard', 'seller-dashboard', 'Seller Dashboard', 'seller-dashboard', 'seller-dashboard'),
  fixed('/discovery', 'discovery', 'Discovery', 'discovery', 'discovery'),
  fixed('/favorites', 'favorites', 'Favorites', 'favorites', 'favorites'),
  fixed('/reviews', 'reviews', 'Reviews', 'reviews', 'reviews'),
  fixed('/activity', 'activity', 'Activity', 'activity', 'activity'),
  fixed('/posts', 'posts', 'Posts', 'activity', 'posts'),
  perParam('/posts/:postId', 'post', (id) => `Post ${id}`, 'activity', 'post'),
  fixed('/app/bots', 'bots.marketplace', 'Bots', 'bots', 'bots-marketplace'),
  perParam('/app/bots/:botId', 'bot', (id) => `Bot ${id}`, 'bots', 'bot'),
];

function parseRoute(route: string): URL | null {
  try {
    return new URL(route, PLACEHOLDER_ORIGIN);
  } catch {
    return null;
  }
}

/** A route's path and query ("https://x/wallet?a=1#h" → "/wallet?a=1"); an unparsable route as it is. */
export function routePathAndQuery(route: string): string {
  const url = parseRoute(route);
  return url ? url.pathname + url.search : route;
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/**
 * The decoded parameters when `path` matches `pattern` segment by segment
 * (same count, literal segments equal); null otherwise. A parameter matches
 * any one segment, an empty one too ("/chats/thread/"), which then counts as
 * missing and is left out. A trailing slash is a segment of its own, so
 * "/wallet/" does not match "/wallet".
 */
function matchPattern(pattern: string, path: string): Record<string, string> | null {
  const expected = pattern.split('/');
  const actual = path.split('/');
  if (expected.length !== actual.length) return null;
  const params: Record<string, string> = {};
  for (let index = 0; index < expected.length; index += 1) {
    const part = expected[index];
    if (part.startsWith(':')) {
      const value = decodeSegment(actual[index]);
      if (value !== '') params[part.slice(1)] = value;
    } else if (part !== actual[index]) {
      return null;
    }
  }
  return params;
}

/** The document a route opens as, or null when no registered kind matches its path. */
export function documentForRoute(route: string): WorkspaceDocument | null {
  const url = parseRoute(route);
  if (!url) return null;
  for (const entry of DOCUMENT_KINDS) {
    const params = matchPattern(entry.pattern, url.pathname);
    if (!params) continue;
    const param = entry.keyParam ? (params[entry.keyParam] ?? '') : '';
    const key = entry.keyParam ? `${entry.key}:${param || MISSING_PARAM}` : entry.key;
    const document: WorkspaceDocument = {
      id: `doc:${key}`,
      kind: entry.kind,
      title: entry.title(param),
      route: url.pathname + url.search,
      closable: true,
      restorable: true,
      singleton: entry.singleton,
      dedupeKey: entry.singleton ? `singleton:${key}` : key,
      iconKey: entry.iconKey,
    };
    if (Object.keys(params).length > 0) document.params = params as Record<string, DocumentParamValue>;
    return document;
  }
  return null;
}

export function isDocumentRoute(route: string): boolean {
  return documentForRoute(route) !== null;
}
