// A rendering failure in one pane stays in that pane: it is recorded (console,
// host log, "__paneErrors") and the pane offers to draw itself again, while
// the other panes keep working.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { recordPaneError } from '../paneErrors';

const SHOWN_STACK_LINES = 6;

function PaneErrorView({ error, onRetry }: { error: Error; onRetry: () => void }) {
  const { t } = useTranslation();
  const stack = (error.stack ?? '').split('\n').slice(0, SHOWN_STACK_LINES).join('\n');
  return (
    <div role="alert" className="flex h-full flex-col gap-3 overflow-auto p-4 text-sm">
      <h2 className="font-semibold text-red-700 dark:text-red-400">{t('workspace.paneError')}</h2>
      <p className="text-gray-800 dark:text-gray-200">{error.message}</p>
      {stack ? (
        <pre className="whitespace-pre-wrap rounded bg-gray-100 p-2 text-xs text-gray-600 dark:bg-gray-900 dark:text-gray-400">
          {stack}
        </pre>
      ) : null}
      <button
        type="button"
        onClick={onRetry}
        className="self-start rounded-md bg-indigo-600 px-3 py-1.5 font-medium text-white hover:bg-indigo-700"
      >
        {t('workspace.retry')}
      </button>
    </div>
  );
}

interface Props {
  groupId: string;
  children: ReactNode;
}

interface State {
  error: Error | null;
  /** Bumped by "Retry", so the pane's content mounts afresh. */
  attempt: number;
}

export class WorkspacePaneErrorBoundary extends Component<Props, State> {
  state: State = { error: null, attempt: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    recordPaneError(this.props.groupId, error, info.componentStack ?? undefined);
  }

  private retry = () => this.setState((state) => ({ error: null, attempt: state.attempt + 1 }));

  render() {
    if (this.state.error) return <PaneErrorView error={this.state.error} onRetry={this.retry} />;
    return <PaneContent key={this.state.attempt}>{this.props.children}</PaneContent>;
  }
}

function PaneContent({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
