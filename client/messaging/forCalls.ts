// What the calls subsystem uses of messaging, handed over as one object when
// the calls' modules load (see `loadMessagingForCalls` in index.ts).
import { chatTitle } from './chats/chatPresentation';
import { useChatStore } from './chats/chatStore';
import { useSocketContext } from './realtime/SocketProvider';

export const messagingForCalls = { useSocketContext, useChatStore, chatTitle };

export type MessagingForCalls = typeof messagingForCalls;
