// Account: profile summary, verification level, biometric unlock (mobile),
// sign-out, account deletion, help and legal links, planned areas.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router-dom';
import { ExternalLink, LogOut, ShieldCheck, Trash2 } from 'lucide-react';
import { PUBLIC_WEB_URL } from '../../config';
import { apiClient, type HttpClient } from '../../http';
import { dateLocale } from '../../i18n';
import { PRIVACY_URL, TERMS_URL, useAuthStore, useSignOut } from '../../session';
import { hostServices, type BiometricUnlock } from '../../session/hostServices';
import {
  accountDisplayName,
  changeBiometricSwitch,
  deleteAccount,
  formatCreatedAt,
  readBiometricSwitch,
} from '../accountActions';
import { ActionButton, DetailRow, PlannedList, SettingsCard, SwitchRow } from './controls';
import { RegisteredPanels } from './RegisteredPanels';
import { useFreshAccount, type AccountUser } from './useFreshAccount';
import { VerificationBadge } from './VerificationBadge';

export const SUPPORT_URL = `${PUBLIC_WEB_URL}/support`;
export const TRUST_DETAILS_PATH = '/trust-rating';

export interface AccountTabDeps {
  http: Pick<HttpClient, 'get' | 'patch' | 'delete'>;
  /** Null outside the mobile runtimes. */
  biometrics: BiometricUnlock | null;
  confirm(text: string): boolean;
}

const defaultDeps: AccountTabDeps = {
  http: apiClient,
  biometrics: hostServices.biometrics,
  confirm: (text) => window.confirm(text),
};

function BiometricSwitch({ biometrics, http }: { biometrics: BiometricUnlock; http: AccountTabDeps['http'] }) {
  const { t } = useTranslation();
  const [enabled, setEnabled] = useState(false);
  const [busy, setBusy] = useState(true);

  useEffect(() => {
    let active = true;
    void readBiometricSwitch({ biometrics, http }).then((on) => {
      if (!active) return;
      setEnabled(on);
      setBusy(false);
    });
    return () => {
      active = false;
    };
  }, [biometrics, http]);

  const change = (next: boolean) => {
    setBusy(true);
    changeBiometricSwitch(next, { biometrics, http })
      .then(setEnabled, (error: unknown) => console.warn('[Settings] Failed to change biometric unlock:', error))
      .finally(() => setBusy(false));
  };

  return (
    <SwitchRow
      label={t('settings.account.biometric', 'Biometric unlock')}
      hint={t('settings.account.biometricHint', 'Unlock the app with your fingerprint or face on this device.')}
      checked={enabled}
      disabled={busy}
      onChange={change}
    />
  );
}

export function AccountTab({ deps = defaultDeps }: { deps?: AccountTabDeps }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const user = useAuthStore((s) => s.user) as AccountUser | null;
  const [deleting, setDeleting] = useState(false);
  useFreshAccount(deps.http);

  const signOut = useSignOut();

  const remove = () => {
    setDeleting(true);
    void deleteAccount({
      http: deps.http,
      confirm: deps.confirm,
      logout: () => useAuthStore.getState().logout(),
      navigate: (path) => navigate(path),
      t: (key, defaultText) => t(key, defaultText),
    }).then((outcome) => {
      if (outcome !== 'deleted') setDeleting(false);
    });
  };

  const createdAt = user ? formatCreatedAt(user.createdAt, dateLocale(i18n.language)) : null;
  const linkClass =
    'inline-flex items-center gap-1 text-sm font-medium text-indigo-600 hover:underline dark:text-indigo-300';

  return (
    <div className="flex flex-col gap-4">
      <SettingsCard title={t('settings.account.profileTitle', 'Profile')}>
        {user ? (
          <>
            <p data-testid="account-name" className="text-lg font-semibold text-gray-900 dark:text-gray-100">
              {accountDisplayName(user)}
            </p>
            <dl className="flex flex-col gap-2">
              <DetailRow label={t('settings.account.username', 'User name')} value={user.username || '-'} />
              <DetailRow label={t('settings.account.email', 'E-mail')} value={user.email || '-'} />
              <DetailRow label={t('settings.account.role', 'Role')} value={user.role || '-'} />
              {createdAt ? (
                <DetailRow label={t('settings.account.createdAt', 'Member since')} value={createdAt} />
              ) : null}
              <DetailRow
                label={t('settings.account.verification', 'Verification level')}
                value={<VerificationBadge level={user.kycLevel} />}
              />
            </dl>
          </>
        ) : null}
        <Link to={TRUST_DETAILS_PATH} className={linkClass}>
          <ShieldCheck aria-hidden className="h-4 w-4" />
          {t('settings.account.trustDetails', 'Trust details')}
        </Link>
      </SettingsCard>

      {deps.biometrics ? (
        <SettingsCard title={t('settings.account.securityTitle', 'Security')}>
          <BiometricSwitch biometrics={deps.biometrics} http={deps.http} />
        </SettingsCard>
      ) : null}

      <RegisteredPanels tab="account" />

      <SettingsCard title={t('settings.account.sessionTitle', 'Session')}>
        <div className="flex flex-col gap-3">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <p className="text-sm text-gray-600 dark:text-gray-300">
              {t('settings.account.signOutHint', 'Sign out of this app on this device.')}
            </p>
            <ActionButton onClick={signOut}>
              <LogOut aria-hidden className="h-4 w-4" />
              {t('settings.signOut', 'Sign out')}
            </ActionButton>
          </div>
          <div className="flex flex-wrap items-center justify-between gap-2">
            <p className="text-sm text-gray-600 dark:text-gray-300">
              {t('settings.account.deleteHint', 'Remove your account and its data. Your wallet balance must be zero.')}
            </p>
            <ActionButton variant="danger" onClick={remove} disabled={deleting}>
              <Trash2 aria-hidden className="h-4 w-4" />
              {deleting ? t('settings.account.deleting', 'Deleting...') : t('settings.deleteAccount', 'Delete account')}
            </ActionButton>
          </div>
        </div>
      </SettingsCard>

      <SettingsCard title={t('settings.account.helpTitle', 'Help and legal')}>
        <ul className="flex flex-col gap-2">
          {[
            { href: TERMS_URL, key: 'settings.account.terms', text: 'Terms of service' },
            { href: PRIVACY_URL, key: 'settings.account.privacy', text: 'Privacy policy' },
            { href: SUPPORT_URL, key: 'settings.account.support', text: 'Help and support' },
          ].map((link) => (
            <li key={link.key}>
              <a href={link.href} target="_blank" rel="noopener noreferrer" className={linkClass}>
                {t(link.key, link.text)}
                <ExternalLink aria-hidden className="h-3.5 w-3.5" />
              </a>
            </li>
          ))}
        </ul>
      </SettingsCard>

      <SettingsCard title={t('settings.account.plannedTitle', 'Coming later')}>
        <PlannedList
          badge={t('settings.planned', 'Planned')}
          items={[
            {
              title: t('settings.account.plannedPrivacy', 'Privacy controls'),
              text: t(
                'settings.account.plannedPrivacyText',
                'Choose who can find you, message you and see when you were online.',
              ),
            },
            {
              title: t('settings.account.plannedSecurity', 'Security controls'),
              text: t(
                'settings.account.plannedSecurityText',
                'Two-step verification and a list of your active sessions.',
              ),
            },
            {
              title: t('settings.account.plannedApi', 'API access'),
              text: t('settings.account.plannedApiText', 'Personal access tokens for bots and integrations.'),
            },
          ]}
        />
      </SettingsCard>
    </div>
  );
}
