// The verification level badge of the account panel, from the user's `kycLevel`.
export type KycLevel = 'fullKyc' | 'emailVerified' | 'unverified' | 'pending';

export const KYC_LEVEL_DEFAULTS: Record<KycLevel, string> = {
  fullKyc: 'Full KYC',
  emailVerified: 'Email Verified',
  unverified: 'Unverified',
  pending: 'Pending',
};

/** 3 or more: full KYC; 2: e-mail verified; 1: unverified; anything else (absent, 0, nonsense): pending. */
export function kycLevel(value: unknown): KycLevel {
  if (typeof value !== 'number' || Number.isNaN(value)) return 'pending';
  if (value >= 3) return 'fullKyc';
  if (value === 2) return 'emailVerified';
  if (value === 1) return 'unverified';
  return 'pending';
}

/** The translation key of a level's badge. */
export function kycLevelKey(level: KycLevel): string {
  return `settings.kycLevels.${level}`;
}
