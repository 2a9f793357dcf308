// The chat screen's part of end-to-end encryption: whether the chat is
// sealed, the header's "Enable encryption" action, and preparing this device
// whenever an encrypted chat is open.
import { useCallback, useEffect, useRef, useState } from 'react';
import { bootstrapLocalDevice, canEnableEncryption, enableChatEncryption } from '../../crypto/chatEncryption';
import { isEncryptedChat } from '../../crypto/messageCrypto';
import type { Chat } from '../../types';

export function useChatEncryption(chat: Chat) {
  const encrypted = isEncryptedChat(chat);
  const [enabling, setEnabling] = useState(false);
  const inFlight = useRef(false);

  useEffect(() => {
    // Nothing to cancel: the device stays prepared for the next chat too.
    if (encrypted) bootstrapLocalDevice();
  }, [chat.id, encrypted]);

  const chatId = chat.id;
  const enable = useCallback(() => {
    if (inFlight.current) return;
    inFlight.current = true;
    setEnabling(true);
    void enableChatEncryption(chatId).finally(() => {
      inFlight.current = false;
      setEnabling(false);
    });
  }, [chatId]);

  return { encrypted, canEnable: canEnableEncryption(chat), enabling, enable };
}
