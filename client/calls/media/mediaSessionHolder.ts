// The holder of the one live media session record: it redraws the record's
// readers, runs operations one after another, and owns the record's timers
// and its tear-down. `CallSessionManager` builds the call operations on it.
import { stopStream } from './localMedia';
import type { MediaPhase, MediaSession } from './mediaSession';

type Listener = () => void;

export class MediaSessionHolder {
  protected record: MediaSession | null = null;
  protected snapshot: Readonly<MediaSession> | null = null;
  private chain: Promise<unknown> = Promise.resolve();
  private listeners = new Set<Listener>();
  /** Raised by every reset: starts queued before it do not run. */
  protected generation = 0;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** The live record as of the last redraw. */
  getSession = (): Readonly<MediaSession> | null => this.snapshot;

  /** Redraws everyone from the live record. */
  syncSessionUi = (): void => {
    this.snapshot = this.record ? { ...this.record } : null;
    this.listeners.forEach((listener) => listener());
  };

  protected serial<T>(operation: () => Promise<T>): Promise<T> {
    const run = this.chain.then(operation);
    this.chain = run.catch(() => undefined);
    return run;
  }

  /** A start on the chain that a reset issued meanwhile cancels. */
  protected serialStart(operation: () => Promise<void>): Promise<void> {
    const generation = this.generation;
    return this.serial(async () => {
      if (generation === this.generation) await operation();
    });
  }

  protected isLive(session: MediaSession): boolean {
    return this.record === session;
  }

  protected fail(session: MediaSession, error: string): void {
    session.phase = 'failed';
    session.error = error;
    session.endedAt ??= Date.now();
  }

  protected clearPhaseTimer(session: MediaSession): void {
    if (session.phaseTimer !== null) clearTimeout(session.phaseTimer);
    session.phaseTimer = null;
  }

  /** Fails the session with `error` unless it has left `phase` by then. */
  protected startPhaseTimer(session: MediaSession, phase: MediaPhase, ms: number, error: string): void {
    this.clearPhaseTimer(session);
    session.phaseTimer = setTimeout(() => {
      session.phaseTimer = null;
      if (!this.isLive(session) || session.phase !== phase) return;
      this.fail(session, error);
      this.syncSessionUi();
    }, ms);
  }

  protected tearDown(): void {
    const session = this.record;
    if (!session) return;
    this.clearPhaseTimer(session);
    if (session.hardTimer !== null) clearTimeout(session.hardTimer);
    session.hardTimer = null;
    try {
      session.pc?.close();
    } catch (error) {
      console.warn('Failed to close peer connection:', error);
    }
    stopStream(session.localStream);
    session.pc = null;
    session.localStream = null;
    session.remoteStream = null;
    this.record = null;
  }
}
