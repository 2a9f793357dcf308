// Sends the service may receive more than once. Each message's send carries a
// key the client chooses once; the service answers a repeat of a key with the
// message it already stored, so a send repeated after a lost answer (by an
// automatic retry, or by the user sending the kept text again after a
// failure) never stores the message twice.

/** A fresh key for one message's send. */
export function newIdempotencyKey(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  // `randomUUID` exists only in secure contexts (a plain-HTTP LAN origin is
  // not one); `getRandomValues` everywhere. Version 4, RFC 9562 layout.
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** What the user asked to send; two equal ones are the same message. */
export interface OutgoingMessage {
  chatId: string;
  content: string;
  replyToId?: string | null;
  type?: string;
  metadata?: unknown;
}

function fingerprint(message: OutgoingMessage): string {
  return JSON.stringify([
    message.chatId,
    message.content,
    message.replyToId ?? null,
    message.type ?? null,
    message.metadata ?? null,
  ]);
}

/**
 * The keys of sends that failed, kept for the next send of the same message:
 * the service may have stored it and only the answer was lost. A key is
 * handed out once; a send that succeeds forgets it.
 */
export class SendKeys {
  private readonly failed = new Map<string, string>();

  /** The failed send's key for this message, else a new one. */
  take(message: OutgoingMessage): string {
    const id = fingerprint(message);
    const key = this.failed.get(id);
    if (key === undefined) return newIdempotencyKey();
    this.failed.delete(id);
    return key;
  }

  /** Keeps `key` for the next send of `message`. */
  keepFailed(message: OutgoingMessage, key: string): void {
    this.failed.set(fingerprint(message), key);
  }

  /**
   * Sends `message` with its key by `transport`. A failure that may have left
   * the message stored (`mayBeStored`; any failure unless told otherwise) keeps
   * the key for the next send of the same message.
   */
  async send<T>(
    message: OutgoingMessage,
    transport: (key: string) => Promise<T>,
    mayBeStored: (error: unknown) => boolean = () => true,
  ): Promise<T> {
    const key = this.take(message);
    try {
      return await transport(key);
    } catch (error) {
      if (mayBeStored(error)) this.keepFailed(message, key);
      throw error;
    }
  }

  clear(): void {
    this.failed.clear();
  }
}

export interface RetryPolicy {
  /** Attempts in all, the first included. */
  attempts: number;
  /** Whether the failure leaves the outcome unknown, so that the same send may go again. */
  retryable(error: unknown): boolean;
  /** Resolves when attempt `next` (2, 3, …) may start; a rejection ends the retries. */
  beforeRetry(next: number): Promise<void>;
}

/** Runs `attempt` until it succeeds, fails for good, or the attempts are spent; answers or throws the last outcome. */
export async function withRetries<T>(attempt: () => Promise<T>, policy: RetryPolicy): Promise<T> {
  for (let made = 1; ; made += 1) {
    try {
      return await attempt();
    } catch (error) {
      if (made >= policy.attempts || !policy.retryable(error)) throw error;
      try {
        await policy.beforeRetry(made + 1);
      } catch {
        throw error;
      }
    }
  }
}
