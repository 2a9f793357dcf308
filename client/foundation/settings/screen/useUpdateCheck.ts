// The update card's check: silent when the card opens, with toasts when asked
// for. The status lives only while the card is mounted; the latest check wins.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getRuntimeAppInfo, type RuntimeAppInfo } from '../../host';
import { showError, showSuccess } from '../../toast';
import { fetchReleaseManifest, resolveUpdateStatus, type FetchLike, type UpdateStatus } from '../updateCheck';

export interface UpdateCheckDeps {
  getAppInfo(): Promise<RuntimeAppInfo>;
  /** Transport of the manifest request; the page's `fetch` by default. */
  fetch?: FetchLike;
  manifestUrl?: string;
}

export const defaultUpdateCheckDeps: UpdateCheckDeps = { getAppInfo: getRuntimeAppInfo };

export type CheckRun = { kind: 'checking' } | { kind: 'done' } | { kind: 'failed'; error: string };

export interface UpdateCheck {
  appInfo: RuntimeAppInfo | null;
  /** The last successful check's status. */
  status: UpdateStatus | null;
  run: CheckRun;
  /** "Check now": checks again and reports the outcome in a toast. */
  checkNow(): void;
}

export function useUpdateCheck(deps: UpdateCheckDeps = defaultUpdateCheckDeps): UpdateCheck {
  const { t } = useTranslation();
  const [appInfo, setAppInfo] = useState<RuntimeAppInfo | null>(null);
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [run, setRun] = useState<CheckRun>({ kind: 'checking' });
  const current = useRef<AbortController | null>(null);
  const depsRef = useRef(deps);
  const tRef = useRef(t);
  useLayoutEffect(() => {
    depsRef.current = deps;
    tRef.current = t;
  });

  const check = useCallback(async (withToast: boolean) => {
    current.current?.abort();
    const controller = new AbortController();
    current.current = controller;
    const { getAppInfo, fetch, manifestUrl } = depsRef.current;
    const translate = tRef.current;
    setRun({ kind: 'checking' });
    try {
      const info = await getAppInfo();
      if (controller.signal.aborted) return;
      setAppInfo(info);
      const manifest = await fetchReleaseManifest({ url: manifestUrl, fetch, signal: controller.signal });
      if (controller.signal.aborted) return;
      const next = resolveUpdateStatus(manifest, info);
      setStatus(next);
      setRun({ kind: 'done' });
      if (withToast) {
        showSuccess(
          next.available
            ? translate('settings.update.availableToast', 'A newer version is available.')
            : translate('settings.update.latestToast', 'You already have the latest version.'),
        );
      }
    } catch (error) {
      // A newer check (or leaving the screen) cancelled this one: not a failure.
      if (controller.signal.aborted) return;
      // A refused connection surfaces as the browser's bare TypeError; say what failed instead.
      const message =
        error instanceof Error && !(error instanceof TypeError) && error.message
          ? error.message
          : translate('settings.update.checkFailed', 'Failed to check for a newer version.');
      setRun({ kind: 'failed', error: message });
      if (withToast) showError(message);
    } finally {
      if (current.current === controller) current.current = null;
    }
  }, []);

  useEffect(() => {
    void check(false);
    return () => current.current?.abort();
  }, [check]);

  const checkNow = useCallback(() => void check(true), [check]);
  return { appInfo, status, run, checkNow };
}
