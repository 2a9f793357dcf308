import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';

export type Translate = (key: string, defaultText: string, options?: Record<string, unknown>) => string;

/** `t` as a plain function of key, English default and values, for pure helpers that take a translator. */
export function useTranslate(): Translate {
  const { t } = useTranslation();
  return useCallback<Translate>((key, defaultText, options) => t(key, defaultText, options ?? {}), [t]);
}
