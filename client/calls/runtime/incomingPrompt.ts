// The incoming-call prompt's life: while a prompt is up the user is rung, the
// countdown falls from 30 once a second, and after 30 s the prompt expires.
// Raising a prompt (or replacing it) starts all three afresh; clearing it by
// any path stops them.
import type { IncomingCallPrompt } from '../../messaging';

export const PROMPT_SECONDS = 30;
export const PROMPT_TIMEOUT_MS = PROMPT_SECONDS * 1000;

export interface IncomingPromptOptions {
  /** Shows the prompt with its seconds left, or clears it (null). */
  show(prompt: IncomingCallPrompt | null, countdown: number): void;
  /** Starts the ring; the answer stops it. */
  startRing(): () => void;
  /** The prompt was left alone for the whole time; it is already cleared. */
  onExpired(prompt: IncomingCallPrompt): void;
}

export interface IncomingPrompt {
  current(): IncomingCallPrompt | null;
  /** Shows `prompt` in place of any other, with a fresh ring, countdown and timer. */
  raise(prompt: IncomingCallPrompt): void;
  clear(): void;
}

export function createIncomingPrompt({ show, startRing, onExpired }: IncomingPromptOptions): IncomingPrompt {
  let prompt: IncomingCallPrompt | null = null;
  let stopRing: (() => void) | null = null;
  let tick: ReturnType<typeof setInterval> | null = null;
  let expiry: ReturnType<typeof setTimeout> | null = null;

  function stopAll(): void {
    stopRing?.();
    stopRing = null;
    if (tick !== null) clearInterval(tick);
    if (expiry !== null) clearTimeout(expiry);
    tick = null;
    expiry = null;
  }

  function clear(): void {
    const hadPrompt = prompt !== null;
    stopAll();
    prompt = null;
    if (hadPrompt) show(null, 0);
  }

  return {
    current: () => prompt,
    raise(next) {
      stopAll();
      prompt = next;
      let seconds = PROMPT_SECONDS;
      show(next, seconds);
      try {
        stopRing = startRing();
      } catch (error) {
        console.error('[Ring] Web Audio API error', error);
      }
      tick = setInterval(() => {
        if (seconds === 0) return;
        seconds -= 1;
        show(next, seconds);
      }, 1000);
      expiry = setTimeout(() => {
        clear();
        onExpired(next);
      }, PROMPT_TIMEOUT_MS);
    },
    clear,
  };
}
