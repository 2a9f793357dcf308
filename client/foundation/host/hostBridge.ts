// The one door from the page to the desktop host. The host injects its bridge
// object (`window.__ZELTA_HOST__`) before any script of ours runs; commands
// made before its web channel is up are queued by the bridge itself.
import { hasDesktopSigns } from '../runtime/detectRuntime';
import type { HostArgs, HostCommand, HostResult, NoArgsCommand } from './hostCommands';

export interface ZeltaHostBridge {
  /** Resolves with the command's JSON result or rejects with its error text. */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  readonly runtime: 'desktop';
  readonly version: string;
  readonly origin: string;
}

declare global {
  interface Window {
    __ZELTA_HOST__?: ZeltaHostBridge;
    __ZELTA_DESKTOP__?: boolean;
  }
}

export const HOST_UNAVAILABLE = 'desktop host bridge is not available';

export function hostBridge(): ZeltaHostBridge | null {
  return typeof window !== 'undefined' && window.__ZELTA_HOST__ ? window.__ZELTA_HOST__ : null;
}

/** Whether the page carries the desktop signs (flag excluded). */
export function isDesktopHost(): boolean {
  return hasDesktopSigns();
}

/**
 * Sends one host command. The bridge is looked up on first use of each call
 * rather than at module load, so importing this module never touches the host.
 * Rejects with the host's error string, or with HOST_UNAVAILABLE when the page
 * has no bridge.
 */
export function invokeHost<C extends NoArgsCommand>(command: C, args?: HostArgs<C>): Promise<HostResult<C>>;
export function invokeHost<C extends HostCommand>(command: C, args: HostArgs<C>): Promise<HostResult<C>>;
export async function invokeHost<C extends HostCommand>(command: C, args?: HostArgs<C>): Promise<HostResult<C>> {
  const bridge = hostBridge();
  if (!bridge) throw HOST_UNAVAILABLE;
  return bridge.invoke<HostResult<C>>(command, (args ?? {}) as Record<string, unknown>);
}

/**
 * The thin form used across the client: resolves with null outside the
 * desktop runtime without calling anything; failures still reject.
 */
export function invokeDesktop<C extends NoArgsCommand>(command: C, args?: HostArgs<C>): Promise<HostResult<C> | null>;
export function invokeDesktop<C extends HostCommand>(command: C, args: HostArgs<C>): Promise<HostResult<C> | null>;
export async function invokeDesktop<C extends HostCommand>(
  command: C,
  args?: HostArgs<C>,
): Promise<HostResult<C> | null> {
  if (!hasDesktopSigns()) return null;
  return invokeHost(command as HostCommand, args as HostArgs<HostCommand>);
}

/** Error text of a failed host call (the host rejects with plain strings). */
export function hostErrorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
