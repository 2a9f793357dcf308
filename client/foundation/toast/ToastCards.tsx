import clsx from 'clsx';
import { ArrowRight, CircleCheck, CircleX, Info, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { dismissToast, type Toast, type ToastType } from './toastService';

const ICONS: Record<ToastType, LucideIcon> = {
  info: Info,
  success: CircleCheck,
  warning: TriangleAlert,
  error: CircleX,
};

const TONES: Record<ToastType, string> = {
  info: 'border-sky-200 text-sky-600 dark:border-sky-800 dark:text-sky-400',
  success: 'border-emerald-200 text-emerald-600 dark:border-emerald-800 dark:text-emerald-400',
  warning: 'border-amber-200 text-amber-600 dark:border-amber-800 dark:text-amber-400',
  error: 'border-red-200 text-red-600 dark:border-red-800 dark:text-red-400',
};

type ToastCardProps = { toast: Toast };

function ToastCard({ toast }: ToastCardProps) {
  const { t } = useTranslation();
  const Icon = ICONS[toast.type] ?? Info;
  const open = () => {
    toast.onClick?.();
    dismissToast(toast.id);
  };
  return (
    <div
      role={toast.type === 'error' ? 'alert' : 'status'}
      className={clsx(
        'pointer-events-auto flex items-start gap-3 rounded-lg border bg-white p-3 shadow-lg dark:bg-gray-900',
        TONES[toast.type],
      )}
    >
      <Icon className="mt-0.5 h-5 w-5 shrink-0" aria-hidden />
      <button
        type="button"
        onClick={open}
        className="min-w-0 flex-1 text-left text-sm text-gray-800 dark:text-gray-100"
      >
        {toast.title && <span className="block font-semibold">{toast.title}</span>}
        <span className="block break-words">{toast.message}</span>
        {toast.actionLabel && toast.onClick && (
          <span className="mt-1 inline-flex items-center gap-1 font-medium text-sky-600 dark:text-sky-400">
            {toast.actionLabel}
            <ArrowRight className="h-4 w-4" aria-hidden />
          </span>
        )}
      </button>
      <button
        type="button"
        onClick={() => dismissToast(toast.id)}
        aria-label={t('common.close', 'Close')}
        className="shrink-0 rounded p-0.5 text-gray-400 hover:text-gray-700 dark:hover:text-gray-200"
      >
        <X className="h-4 w-4" aria-hidden />
      </button>
    </div>
  );
}

/** The toasts, newest last: on top on narrow screens, bottom-right on wide ones, above every layer. */
export default function ToastCards({ toasts }: { toasts: Toast[] }) {
  return (
    <div className="pointer-events-none fixed inset-x-0 top-0 z-[1000] flex flex-col gap-2 p-3 sm:inset-x-auto sm:bottom-0 sm:right-0 sm:top-auto sm:w-96">
      {toasts.map((toast, index) => (
        // Ids are creation milliseconds and may repeat; the position keeps keys unique.
        <ToastCard key={`${toast.id}:${index}`} toast={toast} />
      ))}
    </div>
  );
}
