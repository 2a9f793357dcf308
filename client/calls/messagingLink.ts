// What calls uses of messaging (the realtime context, the chat store, chat
// titles). Messaging hands it over as one object when the calls' modules load;
// every lazy entry point of calls sets it here before anything of calls renders.
import type { MessagingForCalls } from '../messaging';

let link: MessagingForCalls | null = null;

export function setMessagingLink(value: MessagingForCalls): void {
  link = value;
}

/** The messaging pieces; set by every entry point of calls before it renders. */
export function messaging(): MessagingForCalls {
  if (!link) throw new Error('The calls modules were loaded without the messaging link');
  return link;
}
