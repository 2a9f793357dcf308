export { App } from './App';
export { SectionUnavailable } from './SectionUnavailable';
export { PublicLink } from './PublicLink';
export { withLang } from './publicLang';
export { formatBadge } from './badge';
export { routeTable, type RouteAccess, type RouteEntry } from './routeTable';
export { RECENT_WORK_ROUTE_KEY, RECENT_WORK_LABEL_KEY, readRecentWorkRoute, isKnownWorkRoute } from './navStorage';
