import { Check } from 'lucide-react';
import clsx from 'clsx';
import { useTranslation } from 'react-i18next';
import type { RuntimeKind } from '../../foundation/runtime';
import { useSettingsStore } from '../../foundation/settings';
import { NODE_MODES, NODE_MODE_TEXT_KEYS, type NodeMode } from './nodeModes';
import { Pill } from './Pill';

interface ModeCardProps {
  mode: NodeMode;
  active: boolean;
  onChoose: (mode: NodeMode) => void;
}

function ModeCard({ mode, active, onChoose }: ModeCardProps) {
  const { t } = useTranslation();
  const keys = NODE_MODE_TEXT_KEYS[mode];
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={() => onChoose(mode)}
      className={clsx(
        'flex flex-col gap-1 rounded-lg border p-3 text-left',
        active
          ? 'border-indigo-600 bg-indigo-50 dark:border-indigo-400 dark:bg-indigo-950/40'
          : 'border-gray-200 hover:bg-gray-50 dark:border-gray-800 dark:hover:bg-gray-900',
      )}
    >
      <span className="flex items-center justify-between gap-2 text-sm font-medium text-gray-900 dark:text-gray-100">
        {t(keys.title)}
        {active && <Check aria-hidden className="h-4 w-4 text-indigo-600 dark:text-indigo-400" />}
      </span>
      <span className="text-xs text-gray-600 dark:text-gray-400">{t(keys.hint)}</span>
    </button>
  );
}

/** The storage-node mode: choosing a card stores it at once. */
export function NodeModeSection({ runtime }: { runtime: RuntimeKind }) {
  const { t } = useTranslation();
  const mode = useSettingsStore((s) => s.zeltaNodeMode);
  const setMode = useSettingsStore((s) => s.setZeltaNodeMode);
  const desktop = runtime === 'desktop';

  return (
    <section className="space-y-3 rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-900">
      <header className="flex flex-wrap items-center justify-between gap-2">
        <h2 className="text-base font-semibold text-gray-900 dark:text-gray-100">
          {t('settings.zeltaNode.modeSectionTitle')}
        </h2>
        <Pill>{t(desktop ? 'settings.zeltaNode.runtimeDesktop' : 'settings.zeltaNode.runtimeWebMobile')}</Pill>
      </header>
      <div className="grid gap-2 sm:grid-cols-2">
        {NODE_MODES.map((option) => (
          <ModeCard key={option} mode={option} active={option === mode} onChoose={setMode} />
        ))}
      </div>
      <p className="text-xs text-gray-600 dark:text-gray-400">
        {t(desktop ? 'settings.zeltaNode.desktopHint' : 'settings.zeltaNode.webMobileHint')}
      </p>
    </section>
  );
}
