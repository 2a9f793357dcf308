// What the composer acts on — a reply to one message or an edit of one of the
// user's own, never both — and what submitting its text does.
import { useCallback, useState } from 'react';
import { useMessageStore } from '../../messages/messageStore';
import type { Message } from '../../types';

export type ComposerTarget = { kind: 'reply' | 'edit'; messageId: string } | null;

export function useComposerTarget(chatId: string, userId: string | null, messagesById: ReadonlyMap<string, Message>) {
  const [target, setTarget] = useState<ComposerTarget>(null);

  const startReply = useCallback((message: Message) => setTarget({ kind: 'reply', messageId: message.id }), []);
  const startEdit = useCallback(
    (message: Message) => {
      if (message.userId === userId) setTarget({ kind: 'edit', messageId: message.id });
    },
    [userId],
  );
  const cancelReply = useCallback(() => setTarget((current) => (current?.kind === 'reply' ? null : current)), []);
  const cancelEdit = useCallback(() => setTarget((current) => (current?.kind === 'edit' ? null : current)), []);
  /** Drops the target when it is this message (it has gone). */
  const forget = useCallback(
    (messageId: string) => setTarget((current) => (current?.messageId === messageId ? null : current)),
    [],
  );

  const replyToId = target?.kind === 'reply' ? target.messageId : null;
  // A target that left the window is not offered, and a submit sends a new message instead.
  const replyTarget = replyToId ? messagesById.get(replyToId) : undefined;
  const editTarget = target?.kind === 'edit' ? messagesById.get(target.messageId) : undefined;

  /** Edits the target, else sends the text (as the reply, when there is one); failures reach the composer. */
  const submit = useCallback(
    async (text: string) => {
      if (editTarget) {
        await useMessageStore.getState().updateMessage(editTarget.id, text);
        cancelEdit();
        return;
      }
      await useMessageStore.getState().sendMessage(chatId, text, replyTarget?.id ?? null);
      cancelReply();
    },
    [chatId, editTarget, replyTarget, cancelEdit, cancelReply],
  );

  return { replyToId, replyTarget, editTarget, startReply, startEdit, cancelReply, cancelEdit, forget, submit };
}
