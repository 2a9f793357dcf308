// The toast service: one ordered list of the current toasts for the page,
// its subscribers, and the hand-over of each new toast to the background
// notification pipeline.
import { useAuthStore } from '../session/authStore';

export type ToastType = 'info' | 'success' | 'warning' | 'error';

/** Options for the operating-system notification a toast may raise. */
export interface ToastBackgroundOptions {
  notifyInBackground?: boolean;
  notificationTitle?: string;
  notificationTag?: string;
  notificationChannel?: string;
}

export interface Toast extends ToastBackgroundOptions {
  /** The creation time in milliseconds, as decimal text. */
  id: string;
  message: string;
  type: ToastType;
  /** Milliseconds until removal; 0 or less keeps the toast until dismissed. */
  duration: number;
  onClick?: () => void;
  title?: string;
  /** Drawn only together with `onClick`. */
  actionLabel?: string;
}

export type ToastListener = (toasts: Toast[]) => void;
export type ToastPipeline = (toast: Toast) => void | Promise<void>;

export const DEFAULT_TOAST_DURATION_MS = 4000;

let toasts: Toast[] = [];
const listeners = new Set<ToastListener>();

// The background-notification pipeline (channel, quiet hours, permission,
// system notification) belongs to the notifications subsystem, which installs
// it with `setToastPipeline`. Until then every toast is shown in the window
// only and this does nothing.
let pipeline: ToastPipeline = () => undefined;

function publish(): void {
  for (const listener of listeners) listener([...toasts]);
}

/** Installs the background-notification pipeline; its failures never affect the toast. */
export function setToastPipeline(next: ToastPipeline): void {
  pipeline = next;
}

export function showToast(
  message: string,
  type: ToastType = 'info',
  duration: number = DEFAULT_TOAST_DURATION_MS,
  onClick?: () => void,
  title?: string,
  actionLabel?: string,
  backgroundOptions?: ToastBackgroundOptions,
): string {
  const toast: Toast = {
    id: String(Date.now()),
    message,
    type,
    duration,
    onClick,
    title,
    actionLabel,
    ...backgroundOptions,
  };
  toasts = [...toasts, toast];
  publish();
  try {
    void Promise.resolve(pipeline(toast)).catch(() => undefined);
  } catch {
    // The pipeline records its own failures.
  }
  if (duration > 0) setTimeout(() => dismissToast(toast.id), duration);
  return toast.id;
}

/** Removes the first toast with this id; an unknown id changes nothing. */
export function dismissToast(id: string): void {
  const index = toasts.findIndex((toast) => toast.id === id);
  if (index < 0) return;
  toasts = [...toasts.slice(0, index), ...toasts.slice(index + 1)];
  publish();
}

/** Delivers the current list at once and after every change; answers the unsubscribe. */
export function subscribeToasts(listener: ToastListener): () => void {
  listeners.add(listener);
  listener([...toasts]);
  return () => {
    listeners.delete(listener);
  };
}

export function showError(message: string, logout = false): string {
  console.error('[Toast] Error:', message);
  const id = showToast(message, 'error', 5000);
  if (logout) {
    console.log('[Toast] Logging out user due to auth error');
    useAuthStore.getState().logout();
  }
  return id;
}

export function showSuccess(message: string): string {
  console.log('[Toast] Success:', message);
  return showToast(message, 'success', 3000);
}

export function showInfo(message: string): string {
  console.log('[Toast] Info:', message);
  return showToast(message, 'info', 3000);
}

export function showWarning(message: string): string {
  console.warn('[Toast] Warning:', message);
  return showToast(message, 'warning', 4000);
}

/** Empties the list and forgets the pipeline; for tests. */
export function resetToasts(): void {
  toasts = [];
  pipeline = () => undefined;
  publish();
}
