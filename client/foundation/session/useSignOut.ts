import { useCallback } from 'react';
import { useNavigate } from 'react-router-dom';
import { LOGIN_PATH } from './authRoutes';
import { useAuthStore } from './authStore';

/** Sign-out of the main navigation: ends the local session and opens the sign-in screen. */
export function useSignOut(): () => void {
  const navigate = useNavigate();
  return useCallback(() => {
    useAuthStore.getState().logout();
    navigate(LOGIN_PATH);
  }, [navigate]);
}
