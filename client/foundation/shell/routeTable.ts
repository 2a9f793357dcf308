// Every address the client knows, with who may see it and what it shows.
// Each access kind has its layout (see AppRoutes); a few routes add their
// own redirect on top, decided by `leafRedirect`.
import { HOME_PATH, LOGIN_PATH } from '../session/authRoutes';

export type RouteAccess = 'public' | 'guest-only' | 'protected' | 'adaptive' | 'redirect';

/** Screens whose own modules are not in the client yet show `SectionUnavailable` with this title. */
export interface SectionTitle {
  key: string;
  defaultText: string;
  /** Work screens take their titles from the on-demand "work" namespace. */
  namespace?: 'work';
}

/** Screens a subsystem registers under these ids (see screenRegistry). */
export const SCREEN_IDS = {
  chatList: 'messaging.chatList',
  chatThread: 'messaging.chatThread',
  chatInfo: 'messaging.chatInfo',
  groups: 'messaging.groups',
  channels: 'messaging.channels',
  sharedMessage: 'messaging.sharedMessage',
  detachedWindow: 'messaging.detachedWindow',
  settings: 'foundation.settings',
  callRoute: 'calls.callRoute',
  incomingCall: 'calls.incomingCall',
} as const;

export type RegisteredScreenName = keyof typeof SCREEN_IDS;

export type RouteScreen =
  | { kind: 'section'; title: SectionTitle }
  | {
      kind: 'registered';
      id: string;
      /** The shell's own stand-in while no subsystem has registered the id; else the not-found page. */
      fallback?: 'callLauncher';
    }
  | { kind: 'auth' }
  | { kind: 'notFound' }
  | { kind: 'serverError' };

export type RouteSpecial = 'home' | 'search';

export interface RouteEntry {
  path: string;
  access: RouteAccess;
  screen?: RouteScreen;
  /** For `redirect` entries: the target, with `:name` parameters filled in; the query goes along. */
  redirectTo?: string;
  special?: RouteSpecial;
}

const section = (key: string, defaultText: string): RouteScreen => ({ kind: 'section', title: { key, defaultText } });
const registered = (screen: RegisteredScreenName): RouteScreen => ({ kind: 'registered', id: SCREEN_IDS[screen] });
const workSection = (key: string, defaultText: string): RouteScreen => ({
  kind: 'section',
  title: { key, defaultText, namespace: 'work' },
});

function entries(paths: string[], access: RouteAccess, screen: RouteScreen): RouteEntry[] {
  return paths.map((path) => ({ path, access, screen }));
}

export const routeTable: readonly RouteEntry[] = [
  { path: '/products', access: 'adaptive', screen: section('products.title', 'Products') },
  { path: '/products/my', access: 'protected', screen: section('products.my', 'My listings') },
  { path: '/products/my/new', access: 'protected', screen: section('products.editor', 'Listing editor') },
  { path: '/products/my/:productId/edit', access: 'protected', screen: section('products.editor', 'Listing editor') },
  { path: '/products/:productId', access: 'adaptive', screen: section('products.details', 'Product details') },
  { path: '/search', access: 'adaptive', special: 'search', screen: section('search.title', 'Search') },
  { path: '/', access: 'public', special: 'home', screen: section('public.home.title', 'Home') },
  { path: '/catalog', access: 'public', screen: section('public.catalog.title', 'Catalog') },
  { path: '/catalog/category/:category', access: 'public', screen: section('public.category.title', 'Category') },
  { path: '/catalog/tag/:tag', access: 'public', screen: section('public.tag.title', 'Tag') },
  { path: '/product/:id', access: 'public', screen: section('public.product.title', 'Product') },
  { path: '/bots', access: 'public', screen: section('public.bots.title', 'Bots') },
  { path: '/bot/:id', access: 'public', screen: section('public.botDetails.title', 'Bot') },
  { path: '/u/:username', access: 'public', screen: section('public.creator.title', 'Creator') },
  { path: '/public-jobs', access: 'public', screen: section('public.jobs.title', 'Jobs') },
  { path: '/public-jobs/:id', access: 'public', screen: section('public.jobs.details', 'Job') },
  { path: '/public-tasks', access: 'public', screen: section('public.tasks.title', 'Tasks') },
  { path: '/public-tasks/:id', access: 'public', screen: section('public.tasks.details', 'Task') },
  { path: '/s/:token', access: 'public', screen: registered('sharedMessage') },
  { path: '/public/bots', access: 'redirect', redirectTo: '/bots' },
  { path: '/public/bot/:id', access: 'redirect', redirectTo: '/bot/:id' },
  // The desktop host loads its main window from the index document's address.
  { path: '/index.html', access: 'redirect', redirectTo: '/' },
  ...entries(['/login', '/register'], 'guest-only', { kind: 'auth' }),
  { path: '/desktop/detached', access: 'protected', screen: registered('detachedWindow') },
  { path: '/chats', access: 'protected', screen: registered('chatList') },
  { path: '/chats/thread/:chatId', access: 'protected', screen: registered('chatThread') },
  { path: '/chats/info/:chatId', access: 'protected', screen: registered('chatInfo') },
  {
    path: '/chats/:chatId/call',
    access: 'protected',
    screen: { kind: 'registered', id: SCREEN_IDS.callRoute, fallback: 'callLauncher' },
  },
  { path: '/incoming-call', access: 'protected', screen: registered('incomingCall') },
  { path: '/wallet', access: 'protected', screen: section('wallet.title', 'Wallet') },
  { path: '/p2p', access: 'protected', screen: section('p2p.title', 'P2P Exchange') },
  { path: '/orders', access: 'protected', screen: section('orders.title', 'Orders') },
  { path: '/seller-dashboard', access: 'protected', screen: section('sellerDashboard.title', 'Seller Dashboard') },
  { path: '/disputes', access: 'protected', screen: section('disputes.title', 'Disputes') },
  { path: '/reviews', access: 'protected', screen: section('reviews.title', 'Reviews') },
  { path: '/favorites', access: 'protected', screen: section('favorites.title', 'Favorites') },
  { path: '/work', access: 'protected', screen: workSection('layout.hub', 'Work Hub') },
  { path: '/work/resume', access: 'protected', screen: workSection('layout.resume', 'Resume Builder') },
  { path: '/work/jobs/new', access: 'protected', screen: workSection('layout.createJob', 'Create Job') },
  { path: '/work/jobs/:jobId', access: 'protected', screen: workSection('layout.jobDetails', 'Job Details') },
  {
    path: '/work/contracts/:contractId/workspace',
    access: 'protected',
    screen: workSection('layout.workspace', 'Contract Workspace'),
  },
  { path: '/trust-rating', access: 'protected', screen: section('trustRating.title', 'Trust Rating') },
  { path: '/storage', access: 'protected', screen: section('storage.title', 'Internal Storage') },
  { path: '/storage/videos', access: 'protected', screen: section('storage.videos', 'Videos') },
  { path: '/notifications', access: 'protected', screen: section('notifications.title', 'Notifications') },
  { path: '/settings', access: 'protected', screen: registered('settings') },
  { path: '/app/bots', access: 'protected', screen: section('bots.title', 'Bots') },
  { path: '/app/bots/:botId', access: 'protected', screen: section('botDetails.title', 'Bot details') },
  { path: '/profile', access: 'protected', screen: section('profile.title', 'Profile') },
  { path: '/profile/:userId', access: 'protected', screen: section('profile.userProfile', 'User profile') },
  { path: '/channels', access: 'protected', screen: registered('channels') },
  { path: '/groups', access: 'protected', screen: registered('groups') },
  { path: '/discovery', access: 'protected', screen: section('discovery.title', 'Discovery') },
  ...entries(['/activity', '/posts'], 'protected', section('activityFeed.title', 'Activity')),
  { path: '/posts/:postId', access: 'protected', screen: section('activityFeed.post', 'Post') },
  { path: '/404', access: 'protected', screen: { kind: 'notFound' } },
  { path: '/500', access: 'protected', screen: { kind: 'serverError' } },
];

/** What any other address shows. */
export const notFoundEntry: RouteEntry = { path: '*', access: 'public', screen: { kind: 'notFound' } };

export interface AccessContext {
  signedIn: boolean;
  /** Desktop, Android or iOS host. */
  native: boolean;
}

export const DETACHED_PATH = '/desktop/detached';

function fillParams(pattern: string, params: Readonly<Record<string, string | undefined>>): string {
  return pattern.replace(/:(\w+)/g, (_, name: string) => encodeURIComponent(params[name] ?? ''));
}

/** Route-specific redirects applied once the layout lets the address through. */
export function leafRedirect(
  entry: RouteEntry,
  context: AccessContext,
  search: string,
  params: Readonly<Record<string, string | undefined>>,
): string | null {
  if (entry.access === 'redirect' && entry.redirectTo) return `${fillParams(entry.redirectTo, params)}${search}`;
  switch (entry.special) {
    case 'home':
      if (context.signedIn) return HOME_PATH;
      return context.native ? LOGIN_PATH : null;
    case 'search':
      return context.signedIn ? null : `/products${search}`;
    default:
      return null;
  }
}
