// The application update card of the Overview tab (desktop and Android only;
// the Overview decides where it appears).
import { useTranslation } from 'react-i18next';
import { Download, RefreshCw } from 'lucide-react';
import { openExternalUrl } from '../../host';
import { showError } from '../../toast';
import {
  canDownload,
  formatInstalledVersion,
  safeDownloadUrl,
  updateBadge,
  type UpdateBadge,
  type UpdateStatus,
} from '../updateCheck';
import { ActionButton, DetailRow, SettingsCard, StatusBadge, type BadgeTone } from './controls';
import { defaultUpdateCheckDeps, useUpdateCheck, type UpdateCheckDeps } from './useUpdateCheck';

const BADGES: Record<UpdateBadge, { tone: BadgeTone; key: string; text: string }> = {
  failed: { tone: 'danger', key: 'settings.update.badges.failed', text: 'Check failed' },
  checking: { tone: 'info', key: 'settings.update.badges.checking', text: 'Checking' },
  required: { tone: 'danger', key: 'settings.update.badges.required', text: 'Update required' },
  available: { tone: 'warning', key: 'settings.update.badges.available', text: 'Update available' },
  current: { tone: 'good', key: 'settings.update.badges.current', text: 'Current' },
};

type Props = {
  deps?: UpdateCheckDeps;
  /** Opens an address outside the app; `openExternalUrl` of the host by default. */
  openUrl?: (url: string) => Promise<boolean>;
};

export function UpdateCard({ deps = defaultUpdateCheckDeps, openUrl = openExternalUrl }: Props) {
  const { t, i18n } = useTranslation();
  const { appInfo, status, run, checkNow } = useUpdateCheck(deps);
  const checking = run.kind === 'checking';
  const error = run.kind === 'failed' ? run.error : null;
  const badge = BADGES[updateBadge({ error, checking, status })];
  const unknown = t('settings.update.unknown', 'Unknown');
  const platform = status?.platform ?? appInfo?.platform;
  const downloadKind =
    platform === 'mobile-android'
      ? t('settings.update.androidApk', 'Android APK')
      : t('settings.update.windowsInstaller', 'Windows installer');
  const channel = (status?.channel ?? t('settings.update.stable', 'Stable')).toLocaleUpperCase(i18n.language);

  async function download(current: UpdateStatus) {
    const url = safeDownloadUrl(current.downloadUrl);
    if (!url) return;
    try {
      if (!(await openUrl(url))) throw new Error('not opened');
    } catch {
      showError(t('settings.update.openFailed', 'Failed to open the download link.'));
    }
  }

  return (
    <SettingsCard
      title={t('settings.update.title', 'Application updates')}
      actions={<StatusBadge tone={badge.tone}>{t(badge.key, badge.text)}</StatusBadge>}
    >
      <dl className="flex flex-col gap-2">
        <DetailRow
          label={t('settings.update.installed', 'Installed version')}
          value={appInfo ? formatInstalledVersion(appInfo.version, appInfo.buildNumber) : unknown}
        />
        <DetailRow
          label={t('settings.update.latest', 'Latest release')}
          value={`${status?.latestVersion ?? unknown} · ${downloadKind}`}
        />
        <DetailRow label={t('settings.update.channel', 'Release channel')} value={channel} />
      </dl>
      {error ? (
        <p role="alert" className="rounded-lg bg-red-50 p-2 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-300">
          {error}
        </p>
      ) : null}
      {status && !status.supported && !error ? (
        <p className="text-sm text-gray-500 dark:text-gray-400">
          {t('settings.update.notSupported', 'Updates for this platform are not published yet.')}
        </p>
      ) : null}
      {status?.required ? (
        <p className="text-sm text-red-700 dark:text-red-300">
          {t(
            'settings.update.requiredHint',
            'This build is older than the minimum supported release and should be updated before continuing regular use.',
          )}
        </p>
      ) : null}
      <div className="flex flex-wrap gap-2">
        <ActionButton onClick={checkNow} disabled={checking}>
          <RefreshCw aria-hidden className="h-4 w-4" />
          {checking ? t('settings.update.checking', 'Checking...') : t('settings.update.checkNow', 'Check now')}
        </ActionButton>
        {canDownload(status) ? (
          <ActionButton variant="primary" onClick={() => void download(status)}>
            <Download aria-hidden className="h-4 w-4" />
            {t('settings.update.download', 'Download update')}
          </ActionButton>
        ) : null}
      </div>
    </SettingsCard>
  );
}
