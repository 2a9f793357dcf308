import axios, { type AxiosError, type AxiosResponse } from 'axios';

/** The service's answer: the payload in `data`, failure texts in `message` and/or `error`. */
export interface ApiEnvelope<T = unknown> {
  success: boolean;
  data: T;
  message?: string;
  error?: string;
}

/** A failed call: `response.status` and `response.data` when the service answered, always `message`. */
export type ApiError = AxiosError<Partial<ApiEnvelope> | undefined>;

/** The payload of an enveloped answer. */
export function unwrap<T>(response: AxiosResponse<ApiEnvelope<T>>): T {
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
  const body = axios.isAxiosError(error) ? error.response?.data : undefined;
  const { message, error: errorText } = bodyTexts(body);
  const fromBody = order === 'message-first' ? (message ?? errorText) : (errorText ?? message);
  if (fromBody) return fromBody;
  if (error instanceof Error && text(error.message)) return error.message;
  return fallback;
}

/** A request cancelled through its AbortSignal; not an error to show. */
export function isCancelled(error: unknown): boolean {
  return axios.isCancel(error);
}
