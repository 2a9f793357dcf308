import type { WorkIntent } from '../session';
import type { WorkRouteKind } from './navStorage';

export interface WorkLink {
  to: string;
  labelKey: string;
  defaultLabel: string;
}

const PRIMARY_WORK_ACTION: Record<WorkIntent, WorkLink> = {
  employer: { to: '/work/jobs/new', labelKey: 'nav.workCard.createVacancy', defaultLabel: 'Create vacancy' },
  both: { to: '/work', labelKey: 'nav.workCard.openWorkHub', defaultLabel: 'Open Work Hub' },
  candidate: { to: '/work/resume', labelKey: 'nav.workCard.buildResume', defaultLabel: 'Build resume' },
};

const RECENT_LABELS: Record<WorkRouteKind, Omit<WorkLink, 'to'>> = {
  workspace: { labelKey: 'nav.workCard.returnToWorkspace', defaultLabel: 'Return to workspace' },
  resume: { labelKey: 'nav.workCard.continueResume', defaultLabel: 'Continue resume' },
  hiring: { labelKey: 'nav.workCard.continueHiringFlow', defaultLabel: 'Continue hiring flow' },
  hub: { labelKey: 'nav.workCard.returnToWorkHub', defaultLabel: 'Return to Work Hub' },
};

/**
 * The work card: the hub, the intent's primary action (unless it is the hub
 * itself), public jobs, and the remembered work page when it is elsewhere.
 */
export function workCardLinks(
  intent: WorkIntent,
  recent: { path: string; kind: WorkRouteKind } | null,
  currentPath: string,
): WorkLink[] {
  const links: WorkLink[] = [{ to: '/work', labelKey: 'nav.workCard.hub', defaultLabel: 'Work Hub' }];
  const primary = PRIMARY_WORK_ACTION[intent];
  if (primary.to !== '/work') links.push(primary);
  links.push({ to: '/public-jobs', labelKey: 'nav.workCard.browsePublicJobs', defaultLabel: 'Browse public jobs' });
  if (recent && recent.path !== currentPath && !links.some((link) => link.to === recent.path)) {
    links.push({ to: recent.path, ...RECENT_LABELS[recent.kind] });
  }
  return links;
}
