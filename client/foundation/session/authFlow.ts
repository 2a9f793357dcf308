// Sending the sign-in or registration form and deciding where the user goes next.
import { apiClient, getErrorMessage, type ApiEnvelope } from '../http';
import { detectRuntime, isMobileRuntime } from '../runtime';
import { trackEvent } from './analytics';
import { HOME_PATH, safeNextPath } from './authRoutes';
import { loginRequest, registerRequest, type AuthFormMode, type AuthFormValues } from './authForm';
import { useAuthStore, type User } from './authStore';
import { hostServices, logToHost } from './hostServices';
import { consumeIntendedAction } from './intendedAction';

export type AuthAnswer = Pick<User, 'id' | 'email' | 'username' | 'displayName' | 'avatar' | 'role'> & {
  token?: string;
  refreshToken?: string;
};

export type AuthResult =
  { status: 'signedIn'; destination: string } | { status: 'chooseGoal' } | { status: 'failed'; message: string };

export const GOAL_CHOOSER_PATH = '/intent';

class RejectedAnswer extends Error {}

async function send(mode: AuthFormMode, values: AuthFormValues): Promise<AuthAnswer> {
  const path = mode === 'login' ? '/auth/login' : '/auth/register';
  const body = mode === 'login' ? loginRequest(values) : registerRequest(values);
  const response = await apiClient.post<ApiEnvelope<AuthAnswer | null>>(path, body);
  const answer = response.data;
  if (!answer?.success || !answer.data) {
    throw new RejectedAnswer(answer?.error || answer?.message || '');
  }
  return answer.data;
}

async function startSession(answer: AuthAnswer): Promise<void> {
  if (answer.refreshToken) await hostServices.tokens.setRefreshToken(answer.refreshToken);
  const { id, email, username, displayName, avatar, role } = answer;
  const auth = useAuthStore.getState();
  auth.setUser({ id, email, username, displayName, avatar, role });
  auth.setToken(answer.token ?? null);
}

/**
 * Sends the form (the caller has validated it and, for registration, the
 * terms box is ticked), starts the session and answers where to go. `next`
 * is the screen's `next` query parameter, if any.
 */
export async function submitAuth(
  mode: AuthFormMode,
  values: AuthFormValues,
  next: string | null,
  genericError: string,
): Promise<AuthResult> {
  trackEvent('auth_submit', { mode, hasNext: next !== null });
  let answer: AuthAnswer;
  try {
    answer = await send(mode, values);
    await startSession(answer);
  } catch (error) {
    const message = getErrorMessage(error, genericError, 'error-first');
    void logToHost(`auth_${mode}:failed:${message}`, 'ERROR');
    return { status: 'failed', message };
  }
  void logToHost(`auth_${mode}:success:user=${answer.id}`, 'INFO');
  if (isMobileRuntime(detectRuntime())) {
    // Phones only: the offer's code stays out of the desktop and web bundles' first load.
    const { offerBiometricUnlock } = await import('./biometricOffer');
    await offerBiometricUnlock();
  }

  const intended = consumeIntendedAction();
  const destination = intended?.nextPath ?? safeNextPath(next) ?? HOME_PATH;
  if (mode === 'register' && !intended && destination === HOME_PATH) {
    trackEvent('auth_complete', { method: mode, destination: GOAL_CHOOSER_PATH, intendedAction: null });
    return { status: 'chooseGoal' };
  }
  trackEvent('auth_complete', { method: mode, destination, intendedAction: intended?.action ?? null });
  return { status: 'signedIn', destination };
}

export type WorkIntent = 'candidate' | 'employer' | 'both';

export const WORK_INTENT_KEY = 'work-intent';

export const WORK_INTENT_PATHS: Readonly<Record<WorkIntent, string>> = {
  candidate: '/work/resume',
  employer: '/work/jobs/new',
  both: '/work',
};

/** Remembers the new user's goal and answers the page that serves it. */
export function chooseWorkIntent(intent: WorkIntent): string {
  try {
    localStorage.setItem(WORK_INTENT_KEY, intent);
  } catch {
    // The choice only tunes the work hub; losing it is harmless.
  }
  trackEvent('work_intent_selected', { intent });
  return WORK_INTENT_PATHS[intent];
}
