import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { hostServices } from './hostServices';

/** The signed-in user and every user summary, as the service sends it. */
export interface User {
  id: string;
  email: string;
  username: string;
  displayName?: string;
  avatar?: string;
  role: string;
  bio?: string;
  location?: string;
  website?: string;
  status?: string;
  lastSeen?: string;
  kycLevel?: number;
  trustRating?: number;
}

export interface AuthState {
  user: User | null;
  /** The access token; kept in memory only (native runtimes also keep it in protected storage). */
  token: string | null;
  isAuthenticated: boolean;
  isLoading: boolean;
  hasHydrated: boolean;
}

export interface AuthActions {
  setUser(user: User): void;
  setToken(token: string | null): void;
  /** Local sign-out; does not contact the service. */
  logout(): void;
  setLoading(isLoading: boolean): void;
  setHydrated(hasHydrated: boolean): void;
  reset(): void;
}

export type AuthStore = AuthState & AuthActions;

export const AUTH_STORAGE_KEY = 'auth-storage';
/** Left in web storage by older versions; removed on sign-out. */
const LEGACY_TOKEN_KEY = 'token';

export const initialAuthState: AuthState = {
  user: null,
  token: null,
  isAuthenticated: false,
  isLoading: false,
  hasHydrated: false,
};

function warnStorageFailure(error: unknown): void {
  console.warn('[Auth Store] protected token storage failed:', error instanceof Error ? error.message : error);
}

export const useAuthStore = create<AuthStore>()(
  persist(
    (set) => ({
      ...initialAuthState,
      setUser: (user) => set({ user, isAuthenticated: true }),
      setToken: (token) => {
        console.log('[Auth Store] setToken called with:', { hasToken: token !== null, at: new Date().toISOString() });
        hostServices.tokens.setAccessToken(token).catch(warnStorageFailure);
        set({ token, isAuthenticated: token !== null });
      },
      logout: () => {
        try {
          localStorage.removeItem(LEGACY_TOKEN_KEY);
        } catch {
          // Web storage may be unavailable; nothing to clean then.
        }
        hostServices.tokens.clearTokens().catch(warnStorageFailure);
        set({ user: null, token: null, isAuthenticated: false });
      },
      setLoading: (isLoading) => set({ isLoading }),
      setHydrated: (hasHydrated) => set({ hasHydrated }),
      // The persisted part has been read by then; a reset does not undo that.
      reset: () => set({ ...initialAuthState, hasHydrated: true }),
    }),
    {
      name: AUTH_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      // Only these two fields are written; the token never reaches web storage.
      partialize: (state) => ({ user: state.user, isAuthenticated: state.isAuthenticated }),
      onRehydrateStorage: () => (state) => {
        if (state) state.setHydrated(true);
        // Without a state the read failed during creation, before the store's
        // name is bound; mark it hydrated right after.
        else queueMicrotask(() => useAuthStore.getState().setHydrated(true));
      },
    },
  ),
);

/** Signed in means both the flag and a token in memory. */
export function selectIsSignedIn(state: AuthState): boolean {
  return state.isAuthenticated && state.token !== null;
}
