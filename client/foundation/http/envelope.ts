import { isHttpError, type HttpError, type HttpResponse } from './httpClient';

/** The service's answer: the payload in `data`, failure texts in `message` and/or `error`. */
export interface ApiEnvelope<T = unknown> {
  success: boolean;
  data: T;
  message?: string;
  error?: string;
}

/** A failed call: `response.status` and `response.data` when the service answered, always `message`. */
export type ApiError = HttpError<Partial<ApiEnvelope> | undefined>;

/** The payload of an enveloped answer. */
export function unwrap<T>(response: HttpResponse<ApiEnvelope<T>>): T {
  return response.data.data;
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

/** The failure texts of a service body, or nulls when it is not an envelope. */
export function bodyTexts(body: unknown): { message: string | null; error: string | null } {
  if (typeof body !== 'object' || body === null) return { message: null, error: null };
  const envelope = body as Record<string, unknown>;
  return { message: text(envelope.message), error: text(envelope.error) };
}

export type ErrorTextOrder = 'message-first' | 'error-first';

/**
 * The user text for a failed call: the body's `message`, else its `error`
 * (or the other way round with "error-first"), else the failure's own
 * message, else `fallback` (an English text naming the failed action).
 */
export function getErrorMessage(error: unknown, fallback: string, order: ErrorTextOrder = 'message-first'): string {
  const body = isHttpError(error) ? error.response?.data : undefined;
  const { message, error: errorText } = bodyTexts(body);
  const fromBody = order === 'message-first' ? (message ?? errorText) : (errorText ?? message);
  if (fromBody) return fromBody;
  if (error instanceof Error && text(error.message)) return error.message;
  return fallback;
}

/**
 * A call the service answered but refused inside a successful transport: an
 * envelope with `success: false`, or an acknowledgement saying so. The answer
 * is kept as `body`; the error's own message is its `error`, else its
 * `message`, else `fallback`.
 */
export class ServiceRefusal extends Error {
  constructor(
    readonly body: unknown,
    fallback: string,
  ) {
    const texts = bodyTexts(body);
    super(texts.error ?? texts.message ?? fallback);
    this.name = 'ServiceRefusal';
  }
}

/**
 * The service's own text for a failure, to show as it stands: the answer's
 * `message`, else its `error`; null when the service gave none (no answer
 * at all, or a failure of the client's own).
 */
export function serviceErrorText(error: unknown): string | null {
  const body = isHttpError(error) ? error.response?.data : error instanceof ServiceRefusal ? error.body : undefined;
  const { message, error: errorText } = bodyTexts(body);
  return message ?? errorText;
}

/** A request that got no answer (network failure, timeout): the service may or may not have acted on it. */
export function isUnanswered(error: unknown): boolean {
  return isHttpError(error) && error.response === undefined && error.code !== 'ERR_CANCELED';
}

/** A request cancelled through its AbortSignal; not an error to show. */
export function isCancelled(error: unknown): boolean {
  return isHttpError(error) && error.code === 'ERR_CANCELED';
}
