// The toast service: the one way screens and stores report outcomes.
// `ToastStack` is drawn once by the application shell, above every layer.
export {
  showToast,
  dismissToast,
  subscribeToasts,
  showError,
  showSuccess,
  showInfo,
  showWarning,
  setToastPipeline,
  resetToasts,
  DEFAULT_TOAST_DURATION_MS,
  type Toast,
  type ToastType,
  type ToastListener,
  type ToastPipeline,
  type ToastBackgroundOptions,
} from './toastService';
export { ToastStack } from './ToastStack';
