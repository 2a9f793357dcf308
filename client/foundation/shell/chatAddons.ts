// Pieces another subsystem adds to the chat screen: the banner of a call going
// on in the chat, the missed-call pill, and the header's call button. The chat
// screen asks here, so it imports nothing of that subsystem; each piece is a
// module of its own, fetched on first use. With nothing registered the chat
// screen shows none of them.
import { createElement, Suspense, type ComponentType, type ReactElement } from 'react';
import { deferredModule, type DeferredModule } from './deferredModule';

export interface ChatCallBannerProps {
  chatId: string;
}

export interface MissedCallBubbleProps {
  message: { id: string; createdAt: string | Date };
}

export interface ChatAddonLoaders {
  CallBanner: () => Promise<ComponentType<ChatCallBannerProps>>;
  MissedCallBubble: () => Promise<ComponentType<MissedCallBubbleProps>>;
  /** Opens the chat's call full screen. */
  startCall(chatId: string): void;
}

interface ChatAddons {
  CallBanner: DeferredModule<ChatCallBannerProps>;
  MissedCallBubble: DeferredModule<MissedCallBubbleProps>;
  startCall(chatId: string): void;
}

let addons: ChatAddons | null = null;

/** Sets the chat screen's add-ons; a later call replaces the earlier ones. */
export function registerChatAddons({ CallBanner, MissedCallBubble, startCall }: ChatAddonLoaders): void {
  addons = {
    CallBanner: deferredModule(CallBanner),
    MissedCallBubble: deferredModule(MissedCallBubble),
    startCall,
  };
}

// A piece still being fetched draws nothing rather than holding the chat back.
function drawn<Props extends object>(module: DeferredModule<Props> | undefined, props: Props): ReactElement | null {
  return module ? createElement(Suspense, { fallback: null }, createElement(module.Component, props)) : null;
}

export function ChatCallBanner(props: ChatCallBannerProps) {
  return drawn(addons?.CallBanner, props);
}

export function MissedCallBubble(props: MissedCallBubbleProps) {
  return drawn(addons?.MissedCallBubble, props);
}

/** What the header's call button runs, or null when no calls are registered. */
export function chatCallStarter(): ((chatId: string) => void) | null {
  return addons?.startCall ?? null;
}
