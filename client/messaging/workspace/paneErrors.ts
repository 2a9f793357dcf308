// Records a pane's rendering failure: to the console, to the host log and to
// the Web Storage list "__paneErrors" that testers read back.
import { logToHost } from '../../foundation/host/desktopCommands';

export const PANE_ERRORS_STORAGE_KEY = '__paneErrors';
export const PANE_ERRORS_KEPT = 10;
export const PANE_ERROR_STACK_CHARS = 800;
const LOGGED_LINES = 4;

export interface PaneErrorRecord {
  msg: string;
  /** At most 800 characters. */
  stack: string;
  group: string;
  /** Milliseconds since the epoch. */
  ts: number;
}

export function paneErrorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function paneErrorStack(error: unknown): string {
  return error instanceof Error ? (error.stack ?? '') : '';
}

/**
 * The first `count` lines of a stack, trimmed, blank ones skipped (React's
 * component stack starts with a line break, and stack lines are indented).
 */
export function firstStackLines(text: string | null | undefined, count: number): string[] {
  return (text ?? '')
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .slice(0, count);
}

/** "pane_error:" + pane id + ":" + message + ":" + four stack lines + ":" + four component-stack lines, joined by " | ". */
export function paneErrorLogLine(
  groupId: string,
  message: string,
  stack: string | null | undefined,
  componentStack: string | null | undefined,
): string {
  const stackPart = firstStackLines(stack, LOGGED_LINES).join(' | ');
  const componentPart = firstStackLines(componentStack, LOGGED_LINES).join(' | ');
  return `pane_error:${groupId}:${message}:${stackPart}:${componentPart}`;
}

/**
 * The stored list with `record` appended, keeping the last ten. A stored
 * value that is not a JSON list (or none) starts a fresh list.
 */
export function appendPaneErrorRecord(storedText: string | null, record: PaneErrorRecord): unknown[] {
  let list: unknown[] = [];
  if (storedText !== null) {
    try {
      const parsed: unknown = JSON.parse(storedText);
      if (Array.isArray(parsed)) list = parsed;
    } catch {
      // Unreadable: start over.
    }
  }
  return [...list, record].slice(-PANE_ERRORS_KEPT);
}

export function paneErrorRecord(groupId: string, error: unknown, now: number): PaneErrorRecord {
  return {
    msg: paneErrorMessage(error),
    stack: paneErrorStack(error).slice(0, PANE_ERROR_STACK_CHARS),
    group: groupId,
    ts: now,
  };
}

/** Called by a pane's error boundary; never throws. */
export function recordPaneError(groupId: string, error: unknown, componentStack?: string): void {
  console.error('[WorkspacePaneErrorBoundary] pane crash:', error, componentStack ?? '');
  const line = paneErrorLogLine(groupId, paneErrorMessage(error), paneErrorStack(error), componentStack);
  void logToHost(line, 'ERROR').catch(() => undefined);
  try {
    const stored = window.localStorage.getItem(PANE_ERRORS_STORAGE_KEY);
    const list = appendPaneErrorRecord(stored, paneErrorRecord(groupId, error, Date.now()));
    window.localStorage.setItem(PANE_ERRORS_STORAGE_KEY, JSON.stringify(list));
  } catch {
    // Storage missing or full: the console and host log still have the error.
  }
}
