import { bodyTexts, isHttpError, ServiceRefusal } from '../../foundation/http';

/** The text a failed store request leaves in `error`: the service's `error`, else the failure's message, else `fallback`. */
export function storeErrorText(error: unknown, fallback: string): string {
  const body = isHttpError(error) ? error.response?.data : error instanceof ServiceRefusal ? error.body : undefined;
  const fromService = bodyTexts(body).error;
  if (fromService) return fromService;
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return fallback;
}
