// The message being forwarded, while its dialog is open.
import { useCallback, useState } from 'react';
import type { Message } from '../../types';

export function useForwarding(messagesById: ReadonlyMap<string, Message>) {
  const [forwardId, setForwardId] = useState<string | null>(null);
  const startForward = useCallback((message: Message) => setForwardId(message.id), []);
  const closeForward = useCallback(() => setForwardId(null), []);
  // A message that left the window takes its dialog with it.
  return { forwarding: forwardId ? messagesById.get(forwardId) : undefined, startForward, closeForward };
}
