// The one place message content passes through on its way in and out, so that
// end-to-end encryption can slot in without touching the stores or screens.
//
// Encryption is not part of the client yet: plain messages pass unchanged; a
// message that carries an encryption envelope cannot be read on this device
// and shows the fallback text; sending into an encrypted chat is refused.
import type { Message, MessageMetadata, MessageWire } from '../types';

export const ENCRYPTED_FALLBACK_TEXT = 'Encrypted message';

/** The readable content of a message for the signed-in user. Never throws. */
export async function readableContent(
  message: Pick<Message | MessageWire, 'content' | 'metadata'>,
  _userId: string | null,
): Promise<string> {
  return message.metadata?.e2ee ? ENCRYPTED_FALLBACK_TEXT : message.content;
}

export interface OutgoingContent {
  content: string;
  metadata?: MessageMetadata;
}

/** Content and metadata to post to an end-to-end encrypted direct chat. */
export async function encryptForRecipient(
  _outgoing: OutgoingContent,
  _recipientUserId: string,
): Promise<OutgoingContent> {
  throw new Error('End-to-end encryption is not available in this version');
}
