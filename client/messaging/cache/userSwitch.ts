// The chat and message stores hold one user's chats for the page's life
// (signing out leaves them). When someone else signs in on the same page,
// they must start empty; the cache clears its own copy on its next use.
import { useAuthStore } from '../../foundation/session';
import { useUnreadCounterStore } from '../../foundation/shell/unreadCounterStore';

/**
 * The user this page serves after the signed-in user became `seen`, and
 * whether that is a switch: a different user after an earlier one. Signing
 * out (null) serves no one new; signing back in as the same user is no switch.
 */
export function nextServedUser(
  served: string | null,
  seen: string | null,
): { served: string | null; switched: boolean } {
  if (seen === null || seen === served) return { served, switched: false };
  return { served: seen, switched: served !== null };
}

/** Calls `onSwitch` each time another user signs in on this page. Answers the unsubscribe. */
export function followSignedInUser(onSwitch: (userId: string) => void): () => void {
  let served = useAuthStore.getState().user?.id ?? null;
  return useAuthStore.subscribe((state) => {
    const next = nextServedUser(served, state.user?.id ?? null);
    served = next.served;
    if (next.switched && next.served !== null) onSwitch(next.served);
  });
}

/** Empties the in-memory chat list, history windows and chat unread counts. */
export async function resetMessagingStores(): Promise<void> {
  const [{ useChatStore }, { useMessageStore }] = await Promise.all([
    import('../chats/chatStore'),
    import('../messages/messageStore'),
  ]);
  useChatStore.getState().reset();
  useMessageStore.getState().reset();
  useUnreadCounterStore.getState().clearChats();
}
