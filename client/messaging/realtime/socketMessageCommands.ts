// "message:send" and "message:delete" over the realtime socket, done as the
// message store does them over HTTP: the stored message goes into its window,
// a deleted one leaves it, and a failure is shown to the user. A send that is
// not acknowledged in time is sent again, with the same idempotency key, once
// the socket is connected (again) in the session that made it; a send whose
// session ended (sign-out, another account) stops there and reports nothing.
import { ServiceRefusal } from '../../foundation/http';
import { useChatStore } from '../chats/chatStore';
import { isEncryptedChat } from '../crypto/messageCrypto';
import { withRetries, type RetryPolicy } from '../messages/idempotentSend';
import { MESSAGE_FAILURE_TEXTS, reportMessageFailure, sendKeys, useMessageStore } from '../messages/messageStore';
import { readableMessage, signedInUserId } from '../messages/readable';
import type { Message } from '../types';
import { AckTimeout, type RealtimeConnection } from './connection';
import type { CommandAck } from './events';

/** Attempts of one send in all, the first included. */
export const SOCKET_SEND_ATTEMPTS = 3;

type MessageCommands = Pick<RealtimeConnection, 'sendMessage' | 'deleteMessage' | 'whenConnected' | 'session'>;

/** A send that outlived the session that made it: nothing more is sent, stored or shown for it. */
export class SendSessionEnded extends Error {
  constructor() {
    super('message:send: the session that made the send has ended');
    this.name = 'SendSessionEnded';
  }
}

/** Who sends: the connection's session and the account signed in on it. */
function sessionOf(connection: MessageCommands): string {
  return `${connection.session()}:${signedInUserId() ?? ''}`;
}

/** The acknowledgement when the service stored the message; its refusal as a `ServiceRefusal`. */
function acceptedAck(ack: CommandAck): CommandAck {
  if (ack.success === true) return ack;
  if (ack.success === false) throw new ServiceRefusal(ack, MESSAGE_FAILURE_TEXTS.send);
  // Neither: the service's answer is unreadable, so the message may be stored.
  throw new Error('message:send: unreadable acknowledgement');
}

/**
 * Sends a message and adds the stored one to its window. Answers null when the
 * service stored the message but its record did not come with the answer;
 * "message:new" or the next history load brings it then.
 */
export async function sendMessageOverSocket(
  connection: MessageCommands,
  chatId: string,
  content: string,
  replyToId: string | null = null,
): Promise<Message | null> {
  // "message:send" carries no metadata, so a sealed message cannot go this way.
  const chat = useChatStore.getState().chats.find((candidate) => candidate.id === chatId);
  if (isEncryptedChat(chat)) return useMessageStore.getState().sendMessage(chatId, content, replyToId);
  const session = sessionOf(connection);
  const sameSession = () => sessionOf(connection) === session;
  const retries: RetryPolicy = {
    attempts: SOCKET_SEND_ATTEMPTS,
    retryable: (error) => error instanceof AckTimeout,
    beforeRetry: async () => {
      await connection.whenConnected();
      if (!sameSession()) throw new SendSessionEnded();
    },
  };
  const outgoing = { chatId, content, replyToId };
  try {
    const ack = await sendKeys.send(
      outgoing,
      async (idempotencyKey) =>
        acceptedAck(await withRetries(() => connection.sendMessage({ ...outgoing, idempotencyKey }), retries)),
      // An ended session's keys are not the next session's to reuse.
      (error) => !(error instanceof ServiceRefusal) && sameSession(),
    );
    const record = ack.message;
    const id = record?.id;
    const recordChatId = record?.chatId;
    if (!record || !id || !recordChatId) return null;
    const message = await readableMessage({ ...record, id, chatId: recordChatId });
    if (!sameSession()) throw new SendSessionEnded();
    useMessageStore.getState().addMessage(message);
    return message;
  } catch (error) {
    if (!sameSession()) throw new SendSessionEnded();
    reportMessageFailure('send', error);
    throw error;
  }
}

export async function deleteMessageOverSocket(connection: MessageCommands, messageId: string): Promise<void> {
  try {
    const ack = await connection.deleteMessage(messageId);
    if (ack.success !== true) throw new ServiceRefusal(ack, MESSAGE_FAILURE_TEXTS.delete);
    useMessageStore.getState().removeMessage(messageId);
  } catch (error) {
    reportMessageFailure('delete', error);
    throw error;
  }
}
