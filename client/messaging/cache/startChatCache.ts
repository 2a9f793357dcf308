// Start-up of the local chat cache, run once when messaging is registered.
// The cache itself loads with the stores that use it; what runs here is small
// and belongs to the page from its first moment.
import { useSettingsStore } from '../../foundation/settings';
import { exposeChatCacheDiagnostics } from './cacheDiagnostics';
import { readNodeModeFrom } from './nodeMode';
import { followSignedInUser, resetMessagingStores } from './userSwitch';

let started = false;

export function startChatCache(): void {
  if (started) return;
  started = true;
  exposeChatCacheDiagnostics();
  readNodeModeFrom(() => useSettingsStore.getState().zeltaNodeMode);
  followSignedInUser(() => {
    resetMessagingStores().catch((error: unknown) => {
      console.warn("[ChatCache] Failed to empty the previous user's chats:", error);
    });
  });
}
