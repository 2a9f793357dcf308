// "message:send" and "message:delete" over the realtime socket, done as the
// message store does them over HTTP: the stored message goes into its window,
// a deleted one leaves it, and a failure is shown to the user. A send that is
// not acknowledged in time is sent again, with the same idempotency key, once
// the socket is connected (again).
import { ServiceRefusal } from '../../foundation/http';
import { newIdempotencyKey, withRetries, type RetryPolicy } from '../messages/idempotentSend';
import { MESSAGE_FAILURE_TEXTS, reportMessageFailure, useMessageStore } from '../messages/messageStore';
import { readableMessage } from '../messages/readable';
import type { Message } from '../types';
import { AckTimeout, type RealtimeConnection } from './connection';
import type { CommandAck } from './events';

/** Attempts of one send in all, the first included. */
export const SOCKET_SEND_ATTEMPTS = 3;

type MessageCommands = Pick<RealtimeConnection, 'sendMessage' | 'deleteMessage' | 'whenConnected'>;

/** The acknowledgement's message, or the refusal it carries as a `ServiceRefusal`. */
function storedMessage(ack: CommandAck): NonNullable<CommandAck['message']> {
  if (ack.success === true && ack.message?.id && ack.message.chatId) return ack.message;
  throw new ServiceRefusal(ack, MESSAGE_FAILURE_TEXTS.send);
}

export async function sendMessageOverSocket(
  connection: MessageCommands,
  chatId: string,
  content: string,
  replyToId: string | null = null,
): Promise<Message> {
  const payload = { chatId, content, replyToId, idempotencyKey: newIdempotencyKey() };
  const retries: RetryPolicy = {
    attempts: SOCKET_SEND_ATTEMPTS,
    retryable: (error) => error instanceof AckTimeout,
    beforeRetry: () => connection.whenConnected(),
  };
  try {
    const ack = await withRetries(() => connection.sendMessage(payload), retries);
    const message = await readableMessage(storedMessage(ack));
    useMessageStore.getState().addMessage(message);
    return message;
  } catch (error) {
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
