// Deleting one's own message: it fades out first, then the service deletes
// it. A failed delete brings the message back.
import { useCallback, useState } from 'react';
import { useMessageStore } from '../../messages/messageStore';
import type { Message } from '../../types';
import { NO_IDS, withId, withoutId } from './idSets';

export const DELETE_ANIMATION_MS = 180;

/** `onDeleted` runs with the id once the service has deleted the message. */
export function useMessageDeletion(userId: string | null, onDeleted: (messageId: string) => void) {
  const [deleting, setDeleting] = useState(NO_IDS);

  const startDelete = useCallback(
    (message: Message) => {
      if (message.userId !== userId) return;
      setDeleting((current) => withId(current, message.id));
      // The delete goes ahead even when the screen closes during the fade.
      setTimeout(() => {
        useMessageStore
          .getState()
          .deleteMessage(message.id)
          .then(() => onDeleted(message.id))
          .catch((error: unknown) => {
            setDeleting((current) => withoutId(current, message.id));
            console.error('[ChatThread] Failed to delete message', error);
          });
      }, DELETE_ANIMATION_MS);
    },
    [userId, onDeleted],
  );

  return { deleting, startDelete };
}
