// The settings screen shows fields the sign-in answer does not carry (the
// verification level, the creation date), so it asks "/auth/me" on opening;
// the answer replaces the stored user record, as every "/auth/me" answer does.
import { useEffect } from 'react';
import { apiClient, type ApiEnvelope, type HttpClient } from '../../http';
import { useAuthStore, type User } from '../../session';

/** What "/auth/me" answers beyond the stored `User`. */
export type AccountUser = User & { createdAt?: string };

/** Refreshes the signed-in user once per mount; a failure keeps the stored record. */
export function useFreshAccount(http: Pick<HttpClient, 'get'> = apiClient): void {
  useEffect(() => {
    const controller = new AbortController();
    http
      .get<ApiEnvelope<AccountUser | null>>('/auth/me', { signal: controller.signal })
      .then((response) => {
        const fresh = response.data?.data;
        const current = useAuthStore.getState().user;
        // Only for the user still signed in: a sign-out or another sign-in meanwhile wins.
        if (response.data?.success === false || !fresh || typeof fresh !== 'object') return;
        if (!current || current.id !== fresh.id) return;
        useAuthStore.getState().setUser(fresh);
      })
      .catch(() => undefined);
    return () => controller.abort();
  }, [http]);
}
