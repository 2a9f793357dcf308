// The address of a detached workspace window: "/desktop/detached" with the
// document's route in the `route` query key.
import { DETACHED_PATH } from '../../foundation/shell/routeTable';

/** "/desktop/detached?route=" + the route, form-URL-encoded as URLSearchParams encodes it. */
export function detachedWindowAddress(route: string): string {
  return `${DETACHED_PATH}?${new URLSearchParams({ route }).toString()}`;
}

/** The `route` value of a detached window's query ("?route=…" or "route=…"); null when absent or empty. */
export function readDetachedRoute(search: string): string | null {
  const route = new URLSearchParams(search).get('route');
  return route ? route : null;
}
