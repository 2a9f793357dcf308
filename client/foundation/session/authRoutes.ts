// Addresses of the sign-in detour.

export const LOGIN_PATH = '/login';
export const REGISTER_PATH = '/register';
/** Where a signed-in user lands when nothing else is asked for. */
export const HOME_PATH = '/chats';

/** The sign-in screen with `next` set to the given page (path plus query). */
export function loginUrlWithNext(pathname: string, search: string): string {
  return `${LOGIN_PATH}?next=${encodeURIComponent(pathname + search)}`;
}

/** A `next` value that stays inside the app: it starts with "/" but not "//". */
export function safeNextPath(next: string | null | undefined): string | null {
  return next && next.startsWith('/') && !next.startsWith('//') ? next : null;
}
