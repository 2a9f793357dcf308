// Switching a direct chat to end-to-end encryption from its screen. The
// switch is one-way; the other member learns of it by "chat:e2ee-enabled".
import { isChatFlagEnabled } from '../../foundation/config';
import { i18n } from '../../foundation/i18n';
import { showError, showSuccess } from '../../foundation/toast';
import { useChatStore } from '../chats/chatStore';
import type { Chat } from '../types';
import { enableChatE2eeOnService } from './e2eeApi';
import { prepareLocalDevice } from './localDevice';

/** Whether the chat screen offers "Enable encryption": a direct chat not encrypted yet, with the feature on. */
export function canEnableEncryption(chat: Pick<Chat, 'type' | 'e2eeEnabled'>): boolean {
  return isChatFlagEnabled('chat_e2ee_mvp') && chat.type === 'direct' && chat.e2eeEnabled !== true;
}

/**
 * Asks the service to switch the chat on, then marks it encrypted, prepares
 * this device without waiting and reports the outcome in a toast. Answers
 * whether the chat was switched on; never rejects.
 */
export async function enableChatEncryption(chatId: string): Promise<boolean> {
  try {
    await enableChatE2eeOnService(chatId);
  } catch {
    showError(i18n.t('chat.e2ee.enableFailed'));
    return false;
  }
  useChatStore.getState().patchChat(chatId, { e2eeEnabled: true });
  prepareLocalDevice().catch(() => {
    console.warn('[ChatWindow] Failed to prepare local E2EE device');
  });
  showSuccess(i18n.t('chat.e2ee.enabled'));
  return true;
}

/** Opening an encrypted chat makes sure this device can read and send in it. */
export function bootstrapLocalDevice(): void {
  prepareLocalDevice().catch(() => {
    console.warn('[ChatWindow] Failed to bootstrap local E2EE device');
  });
}
