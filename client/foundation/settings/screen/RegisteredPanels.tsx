// Draws the panels other subsystems registered for a tab, in order. Each
// panel's module is fetched when its tab is first shown; while it arrives the
// panel shows a loading line, and a panel that fails to load says so without
// taking the rest of the screen down.
import { Component, Suspense, useMemo, useState, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { deferredModule, type DeferredModule } from '../../shell/deferredModule';
import { settingsPanels, type SettingsPanel, type SettingsTab } from '../settingsPanels';

// One deferred module per registration, so a panel is fetched once per page.
const modules = new WeakMap<SettingsPanel, DeferredModule<object>>();

function moduleOf(panel: SettingsPanel): DeferredModule<object> {
  let module = modules.get(panel);
  if (!module) {
    module = deferredModule(panel.load);
    modules.set(panel, module);
  }
  return module;
}

function PanelLoading() {
  const { t } = useTranslation();
  return (
    <p role="status" className="text-sm text-gray-500 dark:text-gray-400">
      {t('settings.panels.loading', 'Loading...')}
    </p>
  );
}

function PanelFailed({ onRetry }: { onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <div role="alert" className="flex flex-wrap items-center gap-3 text-sm text-red-700 dark:text-red-300">
      <span>
        {t('settings.panels.failed', 'This section could not be loaded. Check your connection and try again.')}
      </span>
      <button type="button" onClick={onRetry} className="font-medium underline">
        {t('settings.panels.retry', 'Try again')}
      </button>
    </div>
  );
}

type BoundaryProps = { panelId: string; onRetry: () => void; children: ReactNode };

class PanelBoundary extends Component<BoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.warn(`[Settings] Panel "${this.props.panelId}" failed:`, error, info.componentStack);
  }

  render() {
    return this.state.failed ? <PanelFailed onRetry={this.props.onRetry} /> : this.props.children;
  }
}

function PanelSlot({ panel }: { panel: SettingsPanel }) {
  // A retry remounts the slot with a fresh deferred module (a failed fetch is not remembered).
  const [attempt, setAttempt] = useState(0);
  const Panel = useMemo(() => {
    if (attempt > 0) modules.delete(panel);
    return moduleOf(panel).Component;
  }, [panel, attempt]);
  return (
    <PanelBoundary key={attempt} panelId={panel.id} onRetry={() => setAttempt((n) => n + 1)}>
      <Suspense fallback={<PanelLoading />}>
        <Panel />
      </Suspense>
    </PanelBoundary>
  );
}

type Props = {
  tab: SettingsTab;
  /** Shown when no panel is registered for the tab. */
  empty?: ReactNode;
};

export function RegisteredPanels({ tab, empty = null }: Props) {
  const panels = useMemo(() => settingsPanels(tab), [tab]);
  if (panels.length === 0) return <>{empty}</>;
  return (
    <>
      {panels.map((panel) => (
        <div key={panel.id} data-settings-panel={panel.id}>
          <PanelSlot panel={panel} />
        </div>
      ))}
    </>
  );
}
