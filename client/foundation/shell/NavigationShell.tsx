import { memo, useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { NavLink, Outlet, useLocation } from 'react-router-dom';
import {
  Briefcase,
  ChevronDown,
  ChevronRight,
  ChevronsLeft,
  ChevronsRight,
  HardDrive,
  LogOut,
  Menu,
  MessageCircle,
  Settings,
  User,
  Wallet,
} from 'lucide-react';
import clsx from 'clsx';
import { BELOW_TITLE_BAR, PAGE_HEIGHT } from '../chrome';
import { logToHost } from '../host';
import { formatBadge } from './badge';
import { markSectionSeen, useNavCounters, type NavCounters } from './navCounters';
import { NAV_SECTIONS, PRIMARY_ITEMS, type NavItem } from './navItems';
import {
  readNavSections,
  readRecentWorkRoute,
  readSidebarCollapsed,
  readWorkIntent,
  rememberWorkRoute,
  workRouteKind,
  writeNavSections,
  writeSidebarCollapsed,
  type NavSectionId,
  type WorkRouteKind,
} from './navStorage';
import { useAuthStore, useSignOut } from '../session';
import { useWideScreen } from './useWideScreen';
import { registeredContentArea } from './contentArea';
import { workCardLinks } from './workNav';

function Badge({ item, counters }: { item: NavItem; counters: NavCounters }) {
  if (item.flag && counters[item.flag]) {
    return <span aria-hidden className="ml-auto h-2 w-2 shrink-0 rounded-full bg-red-500" />;
  }
  const text = item.counter ? formatBadge(counters[item.counter]) : null;
  if (!text) return null;
  return (
    <span className="ml-auto shrink-0 rounded-full bg-red-500 px-1.5 text-xs font-semibold leading-5 text-white">
      {text}
    </span>
  );
}

function itemClass({ isActive }: { isActive: boolean }) {
  return clsx(
    'flex items-center gap-3 rounded-md px-3 py-2 text-sm',
    isActive
      ? 'bg-indigo-50 font-medium text-indigo-700 dark:bg-indigo-900/40 dark:text-indigo-300'
      : 'text-gray-700 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800',
  );
}

function SidebarLink({ item, collapsed, counters }: { item: NavItem; collapsed: boolean; counters: NavCounters }) {
  const { t } = useTranslation();
  const label = t(item.labelKey, item.defaultLabel);
  const Icon = item.icon;
  return (
    <NavLink
      to={item.to}
      end={item.to === '/posts'}
      title={collapsed ? label : undefined}
      className={itemClass}
      onClick={() => item.seen && markSectionSeen(item.seen)}
    >
      <Icon aria-hidden className="h-4 w-4 shrink-0" />
      <span className={clsx('truncate', collapsed && 'sr-only')}>{label}</span>
      <Badge item={item} counters={counters} />
    </NavLink>
  );
}

type RecentWork = { path: string; kind: WorkRouteKind } | null;

function readRecentWork(): RecentWork {
  const stored = readRecentWorkRoute();
  return stored ? { path: stored.path, kind: workRouteKind(stored.path) } : null;
}

// The same value keeps the same object, so that the sidebar does not redraw for nothing.
function keepSameRecentWork(current: RecentWork): RecentWork {
  const next = readRecentWork();
  return current?.path === next?.path && current?.kind === next?.kind ? current : next;
}

function WorkCard({ collapsed, recent }: { collapsed: boolean; recent: RecentWork }) {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const links = workCardLinks(readWorkIntent(), recent, pathname);

  if (collapsed) {
    return (
      <NavLink to="/work" title={t('nav.workCard.title', 'Work')} className={itemClass}>
        <Briefcase aria-hidden className="h-4 w-4" />
        <span className="sr-only">{t('nav.workCard.title', 'Work')}</span>
      </NavLink>
    );
  }
  return (
    <div className="rounded-lg border border-gray-200 p-3 dark:border-gray-800">
      <p className="mb-2 flex items-center gap-2 text-xs font-semibold uppercase tracking-wide text-gray-500 dark:text-gray-400">
        <Briefcase aria-hidden className="h-4 w-4" />
        {t('nav.workCard.title', 'Work')}
      </p>
      <ul className="space-y-1">
        {links.map((link) => (
          <li key={link.to}>
            <NavLink
              to={link.to}
              end
              className={({ isActive }) =>
                clsx(
                  'block rounded px-2 py-1 text-sm',
                  isActive
                    ? 'font-medium text-indigo-700 dark:text-indigo-300'
                    : 'text-gray-700 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800',
                )
              }
            >
              {t(link.labelKey, link.defaultLabel)}
            </NavLink>
          </li>
        ))}
      </ul>
    </div>
  );
}

type SidebarProps = { collapsed: boolean; recentWork: RecentWork; onToggleCollapsed: () => void };

// Redrawn only when its own inputs change: its links follow the address by themselves.
const Sidebar = memo(function Sidebar({ collapsed, recentWork, onToggleCollapsed }: SidebarProps) {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const counters = useNavCounters();
  const [openSections, setOpenSections] = useState(readNavSections);

  const toggleSection = (id: NavSectionId) => {
    setOpenSections((current) => {
      const next = { ...current, [id]: !current[id] };
      writeNavSections(next);
      return next;
    });
  };

  return (
    <div className="flex h-full flex-col gap-3 overflow-y-auto p-3">
      <div className="flex items-center justify-between gap-2">
        {!collapsed && (
          <p className="truncate px-1 text-sm font-semibold text-gray-900 dark:text-gray-100">
            @{user?.username ?? ''}
          </p>
        )}
        <button
          type="button"
          onClick={onToggleCollapsed}
          aria-label={
            collapsed ? t('nav.expandSidebar', 'Expand sidebar') : t('nav.collapseSidebar', 'Collapse sidebar')
          }
          className="hidden rounded-md p-1.5 text-gray-500 hover:bg-gray-100 lg:block dark:text-gray-400 dark:hover:bg-gray-800"
        >
          {collapsed ? (
            <ChevronsRight aria-hidden className="h-4 w-4" />
          ) : (
            <ChevronsLeft aria-hidden className="h-4 w-4" />
          )}
        </button>
      </div>

      <nav aria-label={t('nav.mainNavigation', 'Main navigation')} className="flex flex-col gap-3">
        <div className="flex flex-col gap-1">
          {PRIMARY_ITEMS.map((item) => (
            <SidebarLink key={item.to} item={item} collapsed={collapsed} counters={counters} />
          ))}
        </div>

        <WorkCard collapsed={collapsed} recent={recentWork} />

        {NAV_SECTIONS.map((section) => {
          const open = openSections[section.id];
          const title = t(section.titleKey, section.defaultTitle);
          return (
            <div key={section.id} className="flex flex-col gap-1">
              {!collapsed && (
                <button
                  type="button"
                  aria-expanded={open}
                  onClick={() => toggleSection(section.id)}
                  className="flex items-center gap-1 px-1 text-xs font-semibold uppercase tracking-wide text-gray-500 hover:text-gray-700 dark:text-gray-400 dark:hover:text-gray-200"
                >
                  {open ? (
                    <ChevronDown aria-hidden className="h-3 w-3" />
                  ) : (
                    <ChevronRight aria-hidden className="h-3 w-3" />
                  )}
                  {title}
                </button>
              )}
              {(open || collapsed) &&
                section.items.map((item) => (
                  <SidebarLink key={item.to} item={item} collapsed={collapsed} counters={counters} />
                ))}
            </div>
          );
        })}
      </nav>

      <div className="mt-auto flex flex-col gap-1 border-t border-gray-200 pt-3 dark:border-gray-800">
        {!collapsed && user && (
          <div className="px-1 pb-2 text-xs text-gray-500 dark:text-gray-400">
            <p>{t('nav.loggedInAs', 'Logged in as')}</p>
            <p className="truncate text-sm font-medium text-gray-900 dark:text-gray-100">
              {user.displayName || user.username}
            </p>
            <p className="truncate">{user.email}</p>
          </div>
        )}
        <NavLink to="/settings" className={itemClass} title={collapsed ? t('nav.settings', 'Settings') : undefined}>
          <Settings aria-hidden className="h-4 w-4 shrink-0" />
          <span className={clsx(collapsed && 'sr-only')}>{t('nav.settings', 'Settings')}</span>
        </NavLink>
        <SignOutButton collapsed={collapsed} />
      </div>
    </div>
  );
});

// Signing out navigates, and what navigates follows the address: kept apart so
// that the sidebar does not redraw on every move.
function SignOutButton({ collapsed }: { collapsed: boolean }) {
  const { t } = useTranslation();
  const signOut = useSignOut();
  return (
    <button
      type="button"
      onClick={signOut}
      className="flex items-center gap-3 rounded-md px-3 py-2 text-sm text-red-600 hover:bg-red-50 dark:text-red-400 dark:hover:bg-red-900/30"
      title={collapsed ? t('nav.logout', 'Logout') : undefined}
    >
      <LogOut aria-hidden className="h-4 w-4 shrink-0" />
      <span className={clsx(collapsed && 'sr-only')}>{t('nav.logout', 'Logout')}</span>
    </button>
  );
}

type BottomItem = Pick<NavItem, 'to' | 'labelKey' | 'defaultLabel' | 'icon' | 'seen'>;

const BOTTOM_ITEMS: readonly BottomItem[] = [
  { to: '/chats', labelKey: 'nav.chats', defaultLabel: 'Chats', icon: MessageCircle },
  { to: '/work', labelKey: 'nav.work', defaultLabel: 'Work', icon: Briefcase },
  { to: '/wallet', labelKey: 'nav.wallet', defaultLabel: 'Wallet', icon: Wallet, seen: 'wallet' },
  { to: '/storage', labelKey: 'nav.storage', defaultLabel: 'Internal Storage', icon: HardDrive },
  { to: '/profile', labelKey: 'nav.profile', defaultLabel: 'Profile', icon: User },
];

function BottomBar({ onMore }: { onMore: () => void }) {
  const { t } = useTranslation();
  const bottomClass = ({ isActive }: { isActive: boolean }) =>
    clsx(
      'flex flex-1 flex-col items-center gap-0.5 py-1.5 text-[11px]',
      isActive ? 'text-indigo-600 dark:text-indigo-400' : 'text-gray-600 dark:text-gray-400',
    );
  return (
    <nav className="flex border-t border-gray-200 bg-white lg:hidden dark:border-gray-800 dark:bg-gray-950">
      {BOTTOM_ITEMS.map(({ to, labelKey, defaultLabel, icon: Icon, seen }) => (
        <NavLink key={to} to={to} className={bottomClass} onClick={() => seen && markSectionSeen(seen)}>
          <Icon aria-hidden className="h-5 w-5" />
          <span className="max-w-full truncate">{t(labelKey, defaultLabel)}</span>
        </NavLink>
      ))}
      <button type="button" onClick={onMore} className={bottomClass({ isActive: false })}>
        <Menu aria-hidden className="h-5 w-5" />
        <span>{t('nav.more', 'More')}</span>
      </button>
    </nav>
  );
}

function isChatOpen(pathname: string): boolean {
  return pathname.startsWith('/chats/thread/') || pathname.startsWith('/chats/info/');
}

type Props = { children?: ReactNode };

/** The routed screen, inside the content area a subsystem registered (the desktop workspace) if any. */
function ContentArea({ children }: { children: ReactNode }) {
  const Registered = registeredContentArea();
  return Registered ? <Registered>{children}</Registered> : <>{children}</>;
}

/** The frame of every signed-in screen except the detached window page; the window's title bar is above it (WindowFrame). */
export function NavigationShell({ children }: Props) {
  const { t } = useTranslation();
  const { pathname, search } = useLocation();
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);
  // Collapsing to icons applies to the fixed sidebar only, not to the overlay.
  const wide = useWideScreen();
  const compact = collapsed && wide;
  // The overlay belongs to the page it was opened on, so any navigation closes it.
  const [overlayOpenOn, setOverlayOpenOn] = useState<string | null>(null);
  const overlayOpen = overlayOpenOn === pathname;

  useEffect(() => {
    void logToHost(`route_change:${pathname}${search}`, 'DEBUG');
  }, [pathname, search]);

  const [recentWork, setRecentWork] = useState(readRecentWork);
  useEffect(() => {
    if (pathname === '/work' || pathname.startsWith('/work/')) rememberWorkRoute(pathname);
    setRecentWork(keepSameRecentWork);
  }, [pathname]);

  const toggleCollapsed = useCallback(() => {
    setCollapsed((current) => {
      writeSidebarCollapsed(!current);
      return !current;
    });
  }, []);

  return (
    <div className={clsx(PAGE_HEIGHT, 'flex flex-col bg-white text-gray-900 dark:bg-gray-950 dark:text-gray-100')}>
      <div className="relative flex min-h-0 flex-1">
        {overlayOpen && (
          <div
            aria-label={t('nav.closeMenu', 'Close menu')}
            className="fixed inset-0 z-30 bg-black/40 lg:hidden"
            onClick={() => setOverlayOpenOn(null)}
          />
        )}
        <aside
          className={clsx(
            BELOW_TITLE_BAR,
            'fixed bottom-0 left-0 z-40 w-64 border-r border-gray-200 bg-white transition-transform dark:border-gray-800 dark:bg-gray-950',
            'lg:static lg:z-auto lg:translate-x-0',
            overlayOpen ? 'translate-x-0' : '-translate-x-full',
            compact ? 'lg:w-16' : 'lg:w-64',
          )}
        >
          <Sidebar collapsed={compact} recentWork={recentWork} onToggleCollapsed={toggleCollapsed} />
        </aside>
        <main className="min-w-0 flex-1 overflow-y-auto">
          <ContentArea>{children ?? <Outlet />}</ContentArea>
        </main>
      </div>
      {!isChatOpen(pathname) && <BottomBar onMore={() => setOverlayOpenOn(pathname)} />}
    </div>
  );
}
