// "/settings": four tabs, opening on Overview. Controls save at once.
import { useId, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import clsx from 'clsx';
import type { SettingsTab } from '../settingsPanels';
import { AccountTab } from './AccountTab';
import { ExperienceTab } from './ExperienceTab';
import { NotificationsTab } from './NotificationsTab';
import { OverviewTab } from './OverviewTab';

const TABS: readonly { id: SettingsTab; key: string; text: string }[] = [
  { id: 'overview', key: 'settings.nav.overview', text: 'Overview' },
  { id: 'experience', key: 'settings.nav.experience', text: 'Experience' },
  { id: 'notifications', key: 'settings.nav.notifications', text: 'Notifications' },
  { id: 'account', key: 'settings.nav.account', text: 'Account' },
];

export function SettingsPage() {
  const { t } = useTranslation();
  const [tab, setTab] = useState<SettingsTab>('overview');
  const baseId = useId();
  const tabRefs = useRef(new Map<SettingsTab, HTMLButtonElement>());

  const select = (next: SettingsTab, focus = false) => {
    setTab(next);
    if (focus) tabRefs.current.get(next)?.focus();
  };

  // Arrow keys, Home and End move between tabs, as in any tab list.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = TABS.findIndex((entry) => entry.id === tab);
    const moves: Record<string, number> = {
      ArrowRight: index + 1,
      ArrowLeft: index - 1,
      Home: 0,
      End: TABS.length - 1,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    select(TABS[(moves[event.key] + TABS.length) % TABS.length].id, true);
  };

  return (
    <div className="mx-auto flex h-full w-full max-w-3xl flex-col gap-4 overflow-y-auto p-4">
      <header className="flex flex-wrap items-baseline justify-between gap-2">
        <h1 className="text-xl font-semibold text-gray-900 dark:text-gray-100">{t('settings.title', 'Settings')}</h1>
        <p className="text-sm text-gray-500 dark:text-gray-400">
          {t('settings.savedInstantly', 'Saved instantly on this device')}
        </p>
      </header>
      <div
        role="tablist"
        aria-label={t('settings.tabsLabel', 'Settings sections')}
        onKeyDown={onKeyDown}
        className="flex gap-1 overflow-x-auto border-b border-gray-200 dark:border-gray-700"
      >
        {TABS.map((entry) => (
          <button
            key={entry.id}
            ref={(node) => {
              if (node) tabRefs.current.set(entry.id, node);
              else tabRefs.current.delete(entry.id);
            }}
            type="button"
            role="tab"
            id={`${baseId}-tab-${entry.id}`}
            aria-selected={entry.id === tab}
            aria-controls={`${baseId}-panel`}
            tabIndex={entry.id === tab ? 0 : -1}
            onClick={() => select(entry.id)}
            className={clsx(
              '-mb-px whitespace-nowrap border-b-2 px-3 py-2 text-sm font-medium',
              entry.id === tab
                ? 'border-indigo-600 text-indigo-700 dark:text-indigo-300'
                : 'border-transparent text-gray-600 hover:text-gray-900 dark:text-gray-400 dark:hover:text-gray-100',
            )}
          >
            {t(entry.key, entry.text)}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`${baseId}-panel`} aria-labelledby={`${baseId}-tab-${tab}`}>
        {tab === 'overview' ? <OverviewTab onOpenTab={(next) => select(next)} /> : null}
        {tab === 'experience' ? <ExperienceTab /> : null}
        {tab === 'notifications' ? <NotificationsTab /> : null}
        {tab === 'account' ? <AccountTab /> : null}
      </div>
    </div>
  );
}
