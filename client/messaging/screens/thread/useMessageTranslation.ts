// Translations of the thread's messages into the interface language, kept
// for the life of the screen.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { showToast } from '../../../foundation/toast';
import { TRANSLATION_ERROR_MS, createMessageTranslations, translationTarget } from '../../messages/translation';
import type { Message } from '../../types';
import type { TranslationView } from '../../components/ActionSheet';
import type { BubbleTranslation } from '../../components/MessageBubble';
import { NO_IDS, withId, withoutId } from './idSets';

const NO_TEXTS: ReadonlyMap<string, string> = new Map();

export function useMessageTranslation() {
  const { i18n } = useTranslation();
  const language = translationTarget(i18n.language);
  const [translations] = useState(createMessageTranslations);
  const [translating, setTranslating] = useState(NO_IDS);
  /** Message id|language pairs that have a result kept. */
  const [kept, setKept] = useState(NO_IDS);
  /** Message id → the translation on screen. */
  const [shown, setShown] = useState(NO_TEXTS);

  const keyOf = useCallback((messageId: string) => `${messageId}|${language}`, [language]);

  const toggle = useCallback(
    async (message: Message) => {
      if (translating.has(message.id)) return;
      setTranslating((current) => withId(current, message.id));
      const result = await translations.toggle(message.id, language);
      setTranslating((current) => withoutId(current, message.id));
      if (result.kind === 'shown') {
        setKept((current) => withId(current, keyOf(message.id)));
        setShown((current) => new Map(current).set(message.id, result.text));
      }
      if (result.kind === 'hidden') {
        setShown((current) => {
          const next = new Map(current);
          next.delete(message.id);
          return next;
        });
      }
      if (result.kind === 'failed') showToast(result.error, 'error', TRANSLATION_ERROR_MS);
    },
    [translating, translations, language, keyOf],
  );

  /** What the action sheet offers for the message. */
  const sheetView = useCallback(
    (messageId: string): TranslationView => {
      if (translating.has(messageId)) return 'loading';
      if (shown.has(messageId)) return 'shown';
      return kept.has(keyOf(messageId)) ? 'kept' : 'none';
    },
    [translating, shown, kept, keyOf],
  );

  /** What the bubble draws under the message. */
  const bubbleView = useCallback(
    (messageId: string): BubbleTranslation | null => {
      if (translating.has(messageId) && !kept.has(keyOf(messageId))) return { state: 'loading' };
      const text = shown.get(messageId);
      return text === undefined ? null : { state: 'shown', text };
    },
    [translating, shown, kept, keyOf],
  );

  return { toggle, sheetView, bubbleView };
}
