// Overview: what works now, the update card (desktop and Android only),
// planned areas and quick links.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router-dom';
import { Bell, Heart, ShieldCheck, Star, User as UserIcon } from 'lucide-react';
import { useRuntime } from '../../runtime';
import { useAuthStore } from '../../session';
import type { SettingsTab } from '../settingsPanels';
import { useSettingsStore } from '../settingsStore';
import { ActionButton, PlannedList, SettingsCard } from './controls';
import { RegisteredPanels } from './RegisteredPanels';
import { VerificationBadge } from './VerificationBadge';
import { UpdateCard } from './UpdateCard';
import { useFreshAccount } from './useFreshAccount';

const QUICK_LINKS = [
  { to: '/profile', key: 'nav.profile', text: 'Profile', icon: UserIcon },
  { to: '/notifications', key: 'nav.notifications', text: 'Notifications', icon: Bell },
  { to: '/trust-rating', key: 'nav.trustRating', text: 'Trust Rating', icon: ShieldCheck },
  { to: '/favorites', key: 'nav.favorites', text: 'Favorites', icon: Heart },
  { to: '/reviews', key: 'nav.reviews', text: 'Reviews', icon: Star },
] as const;

const LANGUAGE_NAMES = { ru: 'Русский', ua: 'Українська', en: 'English' } as const;

function SummaryRow({ title, value, onOpen }: { title: string; value: ReactNode; onOpen: () => void }) {
  const { t } = useTranslation();
  return (
    <li className="flex flex-wrap items-center justify-between gap-2">
      <div className="min-w-0">
        <p className="text-sm font-medium text-gray-900 dark:text-gray-100">{title}</p>
        <div className="text-sm text-gray-500 dark:text-gray-400">{value}</div>
      </div>
      <ActionButton onClick={onOpen}>{t('settings.open', 'Open')}</ActionButton>
    </li>
  );
}

export function OverviewTab({ onOpenTab }: { onOpenTab: (tab: SettingsTab) => void }) {
  const { t } = useTranslation();
  const { platform } = useRuntime();
  const language = useSettingsStore((s) => s.language);
  const theme = useSettingsStore((s) => s.theme);
  const kycLevel = useAuthStore((s) => s.user?.kycLevel);
  const showsUpdates = platform === 'desktop' || platform === 'mobile-android';
  useFreshAccount();

  return (
    <div className="flex flex-col gap-4">
      <SettingsCard title={t('settings.overview.summaryTitle', 'What works now')}>
        <ul className="flex flex-col gap-3">
          <SummaryRow
            title={t('settings.overview.languageAndTheme', 'Language and theme')}
            value={t('settings.overview.languageAndThemeValue', '{{language}} · {{theme}}', {
              language: t(`settings.languages.${language}`, LANGUAGE_NAMES[language]),
              theme: t(`settings.themes.${theme}`, theme === 'dark' ? 'Dark' : 'Light'),
            })}
            onOpen={() => onOpenTab('experience')}
          />
          <SummaryRow
            title={t('settings.overview.notifications', 'Notifications')}
            value={t('settings.overview.notificationsValue', 'Browser permission, channels and quiet hours')}
            onOpen={() => onOpenTab('notifications')}
          />
          <SummaryRow
            title={t('settings.overview.verification', 'Verification level')}
            value={<VerificationBadge level={kycLevel} />}
            onOpen={() => onOpenTab('account')}
          />
        </ul>
      </SettingsCard>

      {showsUpdates ? <UpdateCard /> : null}

      <RegisteredPanels tab="overview" />

      <SettingsCard title={t('settings.overview.plannedTitle', 'Coming later')}>
        <PlannedList
          badge={t('settings.planned', 'Planned')}
          items={[
            {
              title: t('settings.overview.plannedSync', 'Settings sync'),
              text: t(
                'settings.overview.plannedSyncText',
                'Your preferences will follow you to every device you sign in on.',
              ),
            },
            {
              title: t('settings.overview.plannedAccessibility', 'Accessibility'),
              text: t('settings.overview.plannedAccessibilityText', 'Text size, contrast and reduced motion options.'),
            },
            {
              title: t('settings.overview.plannedBackup', 'Backup and export'),
              text: t(
                'settings.overview.plannedBackupText',
                'Download a copy of your data and restore it on a new device.',
              ),
            },
          ]}
        />
      </SettingsCard>

      <SettingsCard title={t('settings.overview.quickLinksTitle', 'Quick links')}>
        <nav aria-label={t('settings.overview.quickLinksTitle', 'Quick links')} className="flex flex-wrap gap-2">
          {QUICK_LINKS.map(({ to, key, text, icon: Icon }) => (
            <Link
              key={to}
              to={to}
              className="inline-flex items-center gap-2 rounded-lg border border-gray-300 px-3 py-1.5 text-sm text-gray-800 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-800"
            >
              <Icon aria-hidden className="h-4 w-4" />
              {t(key, text)}
            </Link>
          ))}
        </nav>
      </SettingsCard>
    </div>
  );
}
