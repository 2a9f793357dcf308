// The reaction picker and reaction toggles of the thread's messages.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { showError } from '../../../foundation/toast';
import { REACTION_UPDATE_FAILED, toggleReaction } from '../../messages/reactions';
import type { Message } from '../../types';
import { NO_IDS, withId, withoutId } from './idSets';

export function useReactionToggle() {
  const { t } = useTranslation();
  const [pickerId, setPickerId] = useState<string | null>(null);
  const [busy, setBusy] = useState(NO_IDS);

  const toggle = useCallback(
    (message: Message, emoji: string) => {
      setBusy((current) => withId(current, message.id));
      void toggleReaction(message, emoji)
        .then((applied) => {
          if (applied) setPickerId(null);
        })
        .catch(() => showError(t('chat.reactions.updateFailed', REACTION_UPDATE_FAILED)))
        .finally(() => setBusy((current) => withoutId(current, message.id)));
    },
    [t],
  );

  return { pickerId, setPickerId, busy, toggle };
}
