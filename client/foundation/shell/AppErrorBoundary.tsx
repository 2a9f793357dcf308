import { Component, type ErrorInfo, type ReactNode } from 'react';
import clsx from 'clsx';
import { PAGE_MIN_HEIGHT } from '../chrome';
import { logToHost } from '../host';

/** The first four lines of a stack, joined with " | ". */
function firstLines(stack: string | null | undefined): string {
  return (stack ?? '')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line.length > 0)
    .slice(0, 4)
    .join(' | ');
}

export function renderErrorLogLine(error: Error, componentStack: string | null | undefined): string {
  return `app_render_error:${error.message}:${firstLines(error.stack)}:${firstLines(componentStack)}`;
}

function asError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value));
}

type Props = { children: ReactNode };
type State = { error: Error | null };

/** Catches any render error below it; the page can then only be reloaded. */
export class AppErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: asError(error) };
  }

  componentDidCatch(thrown: unknown, info: ErrorInfo): void {
    const error = asError(thrown);
    console.error('[AppErrorBoundary] Caught render error:', error, info.componentStack);
    void logToHost(renderErrorLogLine(error, info.componentStack), 'ERROR');
    document.documentElement.dataset.ready = 'true';
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    // Plain English on purpose: the localisation may be what failed.
    return (
      <div
        role="alert"
        className={clsx(
          PAGE_MIN_HEIGHT,
          'flex flex-col items-center justify-center gap-4 bg-white p-6 text-center dark:bg-gray-950',
        )}
      >
        <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">Something went wrong</h1>
        <p className="max-w-lg break-words text-sm text-gray-600 dark:text-gray-400">{error.message}</p>
        <button
          type="button"
          className="rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700"
          onClick={() => window.location.reload()}
        >
          Reload app
        </button>
      </div>
    );
  }
}
