// Translation of messages into the interface language. Results are kept per
// message and language by the screen that shows them.
import { getErrorMessage } from '../../foundation/http';
import type { Message } from '../types';
import { translateMessageOnService } from './messageApi';

export type TranslationLanguage = 'ru' | 'ua' | 'en';

export const TRANSLATION_FAILED = 'Failed to translate message';
export const TRANSLATION_ERROR_MS = 4000;

/** "ru…" → "ru", "ua…" or "uk…" → "ua", anything else "en". */
export function translationTarget(interfaceLanguage: string | null | undefined): TranslationLanguage {
  const language = (interfaceLanguage ?? '').toLowerCase();
  if (language.startsWith('ru')) return 'ru';
  if (language.startsWith('ua') || language.startsWith('uk')) return 'ua';
  return 'en';
}

/** Whether a message offers translation; `isImage` is the renderer's judgement. */
export function canTranslate(message: Pick<Message, 'content' | 'type' | 'metadata'>, isImage: boolean): boolean {
  if (!message.content || message.content.trim() === '') return false;
  if (message.type === 'call_missed' || message.type === 'order_context') return false;
  if (message.metadata?.transaction || message.metadata?.orderContext) return false;
  return !isImage;
}

export type TranslationToggle =
  | { kind: 'hidden' }
  | { kind: 'shown'; text: string; requested: boolean }
  | { kind: 'busy' }
  | { kind: 'failed'; error: string };

export interface MessageTranslations {
  /** The translation on screen for the message, or null. */
  shownText(messageId: string): string | null;
  toggle(messageId: string, language: TranslationLanguage): Promise<TranslationToggle>;
  clear(): void;
}

type Translate = (messageId: string, language: TranslationLanguage) => Promise<string>;

const serviceTranslate: Translate = async (messageId, language) =>
  (await translateMessageOnService(messageId, language)).translatedText;

/** One screen's translations: kept per message and language, one request per pair at a time. */
export function createMessageTranslations(translate: Translate = serviceTranslate): MessageTranslations {
  const kept = new Map<string, string>();
  const shown = new Map<string, TranslationLanguage>();
  const pending = new Set<string>();
  const keyOf = (messageId: string, language: TranslationLanguage): string => `${messageId}\u0000${language}`;

  return {
    shownText(messageId) {
      const language = shown.get(messageId);
      return language ? (kept.get(keyOf(messageId, language)) ?? null) : null;
    },

    async toggle(messageId, language) {
      if (shown.get(messageId) === language) {
        shown.delete(messageId);
        return { kind: 'hidden' };
      }
      const key = keyOf(messageId, language);
      const known = kept.get(key);
      if (known !== undefined) {
        shown.set(messageId, language);
        return { kind: 'shown', text: known, requested: false };
      }
      if (pending.has(key)) return { kind: 'busy' };
      pending.add(key);
      try {
        const text = await translate(messageId, language);
        kept.set(key, text);
        shown.set(messageId, language);
        return { kind: 'shown', text, requested: true };
      } catch (error) {
        return { kind: 'failed', error: getErrorMessage(error, TRANSLATION_FAILED, 'error-first') };
      } finally {
        pending.delete(key);
      }
    },

    clear() {
      kept.clear();
      shown.clear();
      pending.clear();
    },
  };
}
