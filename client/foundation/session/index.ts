// The session: `AuthStore`, sign-in and registration, the intended action,
// the gates and sign-out.
//
// Start-up (application root): wrap the routes in <SessionRestoration>. On
// the desktop and Android it shows only "Restoring session..." while
// `restoreSession()` brings the stored session back (once per page load),
// then renders its children; on the web and iOS it renders them at once:
//
//   <SessionRestoration>
//     <AppRoutes />   // "/login" and "/register" → <AuthScreen />,
//                     // signed-in layouts inside <ProtectedGate>
//   </SessionRestoration>
//
// A root that keeps its own "ready" flag can instead await `restoreSession()`
// (it never rejects).
export {
  useAuthStore,
  selectIsSignedIn,
  initialAuthState,
  AUTH_STORAGE_KEY,
  type AuthActions,
  type AuthState,
  type AuthStore,
  type User,
} from './authStore';
export { AuthScreen, TERMS_URL, PRIVACY_URL } from './AuthScreen';
export { ProtectedGate } from './ProtectedGate';
export { SessionRestoration, RestoringSession } from './SessionRestoration';
export {
  restoreSession,
  runSessionRestoration,
  needsSessionRestoration,
  type RestorationDeps,
  type RestorationOutcome,
} from './restoreSession';
export { ActionGate } from './ActionGate';
export { useSignOut } from './useSignOut';
export {
  setIntendedAction,
  getIntendedAction,
  consumeIntendedAction,
  buildAuthUrl,
  INTENDED_ACTION_KEY,
  type AuthMode,
  type IntendedAction,
  type IntendedActionInput,
} from './intendedAction';
export { LOGIN_PATH, REGISTER_PATH, HOME_PATH, loginUrlWithNext, safeNextPath } from './authRoutes';
export { chooseWorkIntent, WORK_INTENT_KEY, WORK_INTENT_PATHS, GOAL_CHOOSER_PATH, type WorkIntent } from './authFlow';
export { trackEvent, trackPageView, type AnalyticsProperties } from './analytics';
