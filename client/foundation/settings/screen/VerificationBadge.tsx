import { useTranslation } from 'react-i18next';
import { KYC_LEVEL_DEFAULTS, kycLevel, kycLevelKey } from '../kycLevel';
import { StatusBadge, type BadgeTone } from './controls';

const TONES = {
  fullKyc: 'good',
  emailVerified: 'good',
  unverified: 'warning',
  pending: 'neutral',
} as const satisfies Record<ReturnType<typeof kycLevel>, BadgeTone>;

/** The verification level badge from a user's `kycLevel`. */
export function VerificationBadge({ level }: { level: unknown }) {
  const { t } = useTranslation();
  const kyc = kycLevel(level);
  return <StatusBadge tone={TONES[kyc]}>{t(kycLevelKey(kyc), KYC_LEVEL_DEFAULTS[kyc])}</StatusBadge>;
}
