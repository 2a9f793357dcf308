import { beforeEach, describe, expect, it } from 'vitest';
import { formatBadge } from './badge';
import {
  DEFAULT_NAV_SECTIONS,
  readNavSections,
  readRecentWorkRoute,
  readSidebarCollapsed,
  rememberWorkRoute,
  writeSidebarCollapsed,
} from './navStorage';
import { workCardLinks } from './workNav';

beforeEach(() => localStorage.clear());

describe('formatBadge', () => {
  it.each([
    [0, null],
    [-3, null],
    [Number.NaN, null],
    [undefined, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [150, '99+'],
    [12345, '99+'],
  ])('%s → %s', (count, expected) => {
    expect(formatBadge(count)).toBe(expected);
  });
});

describe('sidebar storage', () => {
  it('stores the collapsed choice as "1" / "0"', () => {
    writeSidebarCollapsed(true);
    expect([localStorage.getItem('main-sidebar-collapsed'), readSidebarCollapsed()]).toEqual(['1', true]);
    writeSidebarCollapsed(false);
    expect([localStorage.getItem('main-sidebar-collapsed'), readSidebarCollapsed()]).toEqual(['0', false]);
  });

  it.each([
    ['nothing stored', null, { main: true, commerce: true, reputation: true, community: false, me: false }],
    [
      'stored flags override',
      '{"community":true,"commerce":false}',
      { ...DEFAULT_NAV_SECTIONS, community: true, commerce: false },
    ],
    [
      'non-boolean values are ignored',
      '{"me":"yes","reputation":false}',
      { ...DEFAULT_NAV_SECTIONS, reputation: false },
    ],
    ['unreadable JSON', '{oops', DEFAULT_NAV_SECTIONS],
  ])('nav sections: %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem('nav-sections', stored);
    expect(readNavSections()).toEqual(expected);
  });
});

describe('recent work route', () => {
  it.each([
    ['/work/contracts/c1/workspace', 'Return to workspace'],
    ['/work/resume', 'Continue resume'],
    ['/work/jobs/new', 'Continue hiring flow'],
    ['/work/jobs/j7', 'Return to Work Hub'],
    ['/work', 'Return to Work Hub'],
  ])('remembers %s as "%s"', (path, label) => {
    rememberWorkRoute(path);
    expect([localStorage.getItem('recent-work-route'), localStorage.getItem('recent-work-label')]).toEqual([
      path,
      label,
    ]);
  });

  it('ignores paths that are not work routes', () => {
    rememberWorkRoute('/work/unknown/deep/path');
    expect(localStorage.getItem('recent-work-route')).toBeNull();
  });

  it('removes a stored route that is no longer a work route, with its label', () => {
    localStorage.setItem('recent-work-route', '/work/old-screen/1/2');
    localStorage.setItem('recent-work-label', 'Old');
    expect(readRecentWorkRoute()).toBeNull();
    expect([localStorage.getItem('recent-work-route'), localStorage.getItem('recent-work-label')]).toEqual([
      null,
      null,
    ]);
  });
});

describe('workCardLinks', () => {
  const targets = (...args: Parameters<typeof workCardLinks>) => workCardLinks(...args).map((link) => link.to);

  it.each([
    ['employer', ['/work', '/work/jobs/new', '/public-jobs']],
    ['both', ['/work', '/public-jobs']],
    ['candidate', ['/work', '/work/resume', '/public-jobs']],
  ] as const)('primary action for %s', (intent, expected) => {
    expect(targets(intent, null, '/chats')).toEqual(expected);
  });

  it('appends the remembered work page unless it is open or already listed', () => {
    const recent = { path: '/work/contracts/c1/workspace', kind: 'workspace' as const };
    expect(targets('both', recent, '/chats')).toEqual(['/work', '/public-jobs', '/work/contracts/c1/workspace']);
    expect(targets('both', recent, '/work/contracts/c1/workspace')).toEqual(['/work', '/public-jobs']);
    expect(targets('candidate', { path: '/work/resume', kind: 'resume' }, '/chats')).toEqual([
      '/work',
      '/work/resume',
      '/public-jobs',
    ]);
  });
});
