import { lazy, Suspense, useEffect, useState } from 'react';
import { subscribeToasts, type Toast } from './toastService';

// The cards' code (and their icons) loads with the first toast, not with the first screen.
const ToastCards = lazy(() => import('./ToastCards'));

/** The current toasts in creation order, drawn once by the application shell. */
export function ToastStack() {
  const [toasts, setToasts] = useState<Toast[]>([]);
  useEffect(() => subscribeToasts(setToasts), []);
  if (toasts.length === 0) return null;
  return (
    <Suspense fallback={null}>
      <ToastCards toasts={toasts} />
    </Suspense>
  );
}
