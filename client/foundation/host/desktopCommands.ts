// Thin wrappers over the host commands used across the client. Each checks the
// desktop signs first and does nothing outside the desktop runtime.
import { detectRuntime, hasDesktopSigns } from '../runtime/detectRuntime';
import { mobilePlugin } from '../runtime/mobileHost';
import { invokeDesktop, invokeHost } from './hostBridge';

export type HostLogLevel = 'DEBUG' | 'INFO' | 'WARN' | 'ERROR';

/** One line to the host log file; never fails, silent outside the desktop. */
export async function logToHost(message: string, level: HostLogLevel = 'INFO'): Promise<void> {
  try {
    await invokeDesktop('desktop_log_event', { message, level });
  } catch {
    // The log is informative only; a failed line must not disturb the caller.
  }
}

/** Whether a tester asked for the workspace pane self-test; false on any doubt. */
export async function isPaneSmokeTriggered(): Promise<boolean> {
  try {
    return (await invokeDesktop('desktop_is_pane_smoke_triggered')) === true;
  } catch {
    return false;
  }
}

export async function clearPaneSmokeTrigger(): Promise<void> {
  try {
    await invokeDesktop('desktop_clear_pane_smoke_trigger');
  } catch {
    // Nothing to do: the trigger stays and the check runs again next start.
  }
}

export async function syncTrayUnread(hasUnread: boolean): Promise<void> {
  try {
    await invokeDesktop('set_tray_unread_indicator', { hasUnread });
  } catch (error) {
    console.warn('Failed to sync tray unread indicator:', error);
  }
}

export interface DetachedWindowRequest {
  documentId: string;
  route: string;
  title: string;
}

/** Opens (or focuses) the detached window of a document; answers its label. Rejects on host failure. */
export function openDetachedWindow({ documentId, route, title }: DetachedWindowRequest): Promise<string | null> {
  return invokeDesktop('desktop_workspace_open_detached_window', { documentId, route, title });
}

/** Tells the host this detached window's route and title. Rejects on host failure. */
export async function syncDetachedWindow(route: string, title: string): Promise<null> {
  if (!route) return null;
  return invokeDesktop('desktop_workspace_sync_detached_window', { route, title });
}

/** Sends this detached window's document back to the main window. Rejects on host failure. */
export async function returnDetachedWindowToMain(route: string): Promise<null> {
  if (!route) return null;
  return invokeDesktop('desktop_workspace_return_to_main', { route });
}

/**
 * Saves a blob where the user chooses. On the desktop the host shows its save
 * dialog (false when the user cancels or the save fails); elsewhere the
 * browser downloads it under `fileName`.
 */
export async function saveBlobWithDialog(blob: Blob, fileName: string): Promise<boolean> {
  if (hasDesktopSigns()) {
    try {
      const bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
      const path = await invokeHost('desktop_save_bytes_with_dialog', { fileName, bytes });
      return typeof path === 'string';
    } catch (error) {
      console.warn('[HostBridge] Failed to save file with dialog:', error);
      return false;
    }
  }
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.rel = 'noopener';
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
  return true;
}

interface AppInfoPlugin {
  openUrl?(options: { url: string }): Promise<{ opened?: boolean } | undefined>;
}

/**
 * Opens an address outside the app: the system browser (or mail program …) on
 * the desktop and Android, a new browsing context elsewhere or when the host
 * fails. False only for an empty address or when no window exists.
 */
export async function openExternalUrl(url: string): Promise<boolean> {
  const target = url.trim();
  if (!target) return false;

  if (hasDesktopSigns()) {
    try {
      await invokeHost('desktop_open_external', { url: target });
      return true;
    } catch (error) {
      console.warn('[HostBridge] Failed to open external URL through the host:', error);
    }
  } else if (detectRuntime() === 'mobile-android') {
    const appInfo = mobilePlugin<AppInfoPlugin>('ZeltaAppInfo');
    try {
      if (appInfo?.openUrl) {
        const answer = await appInfo.openUrl({ url: target });
        return answer?.opened ?? true;
      }
    } catch (error) {
      console.warn('[HostBridge] Failed to open external URL through the app:', error);
    }
  }

  if (typeof window === 'undefined') return false;
  // With "noopener" among the features window.open answers null even when
  // the page opened, which would read as blocked and send this page away
  // too; so open plainly and cut the new page's link back to this one.
  const opened = window.open(target, '_blank');
  if (opened) {
    opened.opener = null;
  } else {
    window.location.assign(target);
  }
  return true;
}
