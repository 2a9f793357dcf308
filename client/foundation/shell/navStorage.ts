// The navigation shell's Web Storage items. Reads and writes that fail are
// ignored: the defaults apply.
import { matchPath } from 'react-router-dom';
import { routeTable } from './routeTable';
import { WORK_INTENT_KEY, type WorkIntent } from '../session';

export const SIDEBAR_COLLAPSED_KEY = 'main-sidebar-collapsed';
export const NAV_SECTIONS_KEY = 'nav-sections';
export const RECENT_WORK_ROUTE_KEY = 'recent-work-route';
export const RECENT_WORK_LABEL_KEY = 'recent-work-label';

export type NavSectionId = 'main' | 'commerce' | 'reputation' | 'community' | 'me';
export type NavSectionsState = Record<NavSectionId, boolean>;

export const DEFAULT_NAV_SECTIONS: Readonly<NavSectionsState> = {
  main: true,
  commerce: true,
  reputation: true,
  community: false,
  me: false,
};

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // Storage refused: the choice lasts for this page only.
  }
}

export function readSidebarCollapsed(): boolean {
  return read(SIDEBAR_COLLAPSED_KEY) === '1';
}

export function writeSidebarCollapsed(collapsed: boolean): void {
  write(SIDEBAR_COLLAPSED_KEY, collapsed ? '1' : '0');
}

/** Stored flags override the defaults; anything that is not a boolean is ignored. */
export function readNavSections(): NavSectionsState {
  const sections = { ...DEFAULT_NAV_SECTIONS };
  try {
    const stored: unknown = JSON.parse(read(NAV_SECTIONS_KEY) ?? '{}');
    if (stored && typeof stored === 'object') {
      for (const id of Object.keys(sections) as NavSectionId[]) {
        const value = (stored as Record<string, unknown>)[id];
        if (typeof value === 'boolean') sections[id] = value;
      }
    }
  } catch {
    // Unreadable JSON: defaults.
  }
  return sections;
}

export function writeNavSections(sections: NavSectionsState): void {
  write(NAV_SECTIONS_KEY, JSON.stringify(sections));
}

/** "employer" and "both" as stored; anything else counts as a candidate. */
export function readWorkIntent(): WorkIntent {
  const stored = read(WORK_INTENT_KEY);
  return stored === 'employer' || stored === 'both' ? stored : 'candidate';
}

export type WorkRouteKind = 'workspace' | 'resume' | 'hiring' | 'hub';

const WORK_ROUTE_PATTERNS = routeTable
  .map((entry) => entry.path)
  .filter((path) => path === '/work' || path.startsWith('/work/'));

export function isKnownWorkRoute(path: string): boolean {
  return WORK_ROUTE_PATTERNS.some((pattern) => matchPath({ path: pattern, end: true }, path) !== null);
}

export function workRouteKind(path: string): WorkRouteKind {
  if (path.includes('/workspace')) return 'workspace';
  if (path.includes('/resume')) return 'resume';
  if (path.includes('/jobs/new')) return 'hiring';
  return 'hub';
}

/** The label stored next to the route, in the form other screens read it. */
export const WORK_ROUTE_LABELS: Readonly<Record<WorkRouteKind, string>> = {
  workspace: 'Return to workspace',
  resume: 'Continue resume',
  hiring: 'Continue hiring flow',
  hub: 'Return to Work Hub',
};

export function rememberWorkRoute(path: string): void {
  if (!isKnownWorkRoute(path)) return;
  write(RECENT_WORK_ROUTE_KEY, path);
  write(RECENT_WORK_LABEL_KEY, WORK_ROUTE_LABELS[workRouteKind(path)]);
}

/** The remembered work route; one that is no longer a work route is removed with its label. */
export function readRecentWorkRoute(): { path: string; label: string } | null {
  const path = read(RECENT_WORK_ROUTE_KEY);
  if (path === null) return null;
  if (!isKnownWorkRoute(path)) {
    write(RECENT_WORK_ROUTE_KEY, null);
    write(RECENT_WORK_LABEL_KEY, null);
    return null;
  }
  return { path, label: read(RECENT_WORK_LABEL_KEY) ?? WORK_ROUTE_LABELS[workRouteKind(path)] };
}
