import { beforeEach, describe, expect, it, vi } from 'vitest';
import { socketOptionsFor } from './connection';
import {
  attachIncomingHandlers,
  createRealtimeSlots,
  incomingHandlers,
  type IncomingHandlers,
  type ProviderEventName,
} from './dispatch';
import {
  ASSISTANT_OUTCOME_EVENTS,
  ASSISTANT_PROPOSAL_EVENTS,
  CALL_EVENTS,
  CLIENT_EVENTS,
  CONSOLE_ONLY_EVENTS,
  FILE_TRANSFER_RECORD_EVENTS,
  FILE_TRANSFER_SIGNALING_EVENTS,
  HISTORY_EVENTS,
  PUBLIC_FILE_EVENTS,
  SERVER_EVENTS,
  type ClientEventPayloads,
  type CommandAck,
  type MessageNewPayload,
  type MessageUpdatedPayload,
} from './events';
import { FakeSocket } from './fakeSocket';
import type { DispatchContext } from './incomingChat';

const context: DispatchContext = { pathname: () => '/wallet', navigate: () => undefined, runtime: 'web' };
const SCREEN_EVENTS: string[] = [SERVER_EVENTS.userTyping, SERVER_EVENTS.userTypingStop, SERVER_EVENTS.aiGenerating];
const PROVIDER_EVENTS: string[] = [
  ...Object.values(SERVER_EVENTS).filter((event) => !SCREEN_EVENTS.includes(event)),
  ...CONSOLE_ONLY_EVENTS,
  ...ASSISTANT_PROPOSAL_EVENTS,
  ...ASSISTANT_OUTCOME_EVENTS,
  ...CALL_EVENTS,
  ...FILE_TRANSFER_RECORD_EVENTS,
  ...FILE_TRANSFER_SIGNALING_EVENTS,
  ...PUBLIC_FILE_EVENTS,
  ...Object.values(HISTORY_EVENTS),
];

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

describe('the provider handler table', () => {
  it('subscribes every event of the protocol once and leaves typing to the open chat screen', () => {
    const socket = new FakeSocket(socketOptionsFor('web', 'tok'));
    attachIncomingHandlers(socket, () => context, createRealtimeSlots());
    expect(PROVIDER_EVENTS.filter((event) => socket.listenerCount(event) !== 1)).toEqual([]);
    expect(SCREEN_EVENTS.map((event) => socket.listenerCount(event))).toEqual([0, 0, 0]);
  });

  it.each(PROVIDER_EVENTS)('%s takes a payload that is no object in its stride', async (event) => {
    const handler = incomingHandlers(() => context, createRealtimeSlots())[event as ProviderEventName] as (
      payload: null | undefined,
    ) => unknown;
    expect(() => handler(null)).not.toThrow();
    expect(() => handler(undefined)).not.toThrow();
    // "message:new" finishes after its decryption wait.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});

// Compile-time checks (`tsc`): a handler or an emitted payload of the wrong
// shape does not build.
export const wrongHandlers: Partial<IncomingHandlers> = {
  // @ts-expect-error the service may leave any field out, so a handler cannot require one
  [SERVER_EVENTS.chatE2eeEnabled]: (payload: { chatId: string; e2eeEnabled: boolean }) => void payload.chatId,
  // @ts-expect-error a presence update is not a message record
  [SERVER_EVENTS.presenceUpdate]: (payload: { userId?: number } | null | undefined) => void payload,
};

// @ts-expect-error every send carries its idempotency key
export const sendWithoutKey: ClientEventPayloads[typeof CLIENT_EVENTS.messageSend] = {
  chatId: 'c1',
  content: 'hi',
  replyToId: null,
};

// What the service writes fits the types as written: a stored message
// (`message_json`, whose author is null once the account is gone), a send's
// acknowledgement carrying it, and an edit (`message_update_json`).
const storedRecord: MessageNewPayload = {
  id: 'm1',
  chatId: 'c1',
  userId: 'gone',
  content: 'hi',
  type: 'text',
  metadata: {},
  replyToId: null,
  createdAt: '2026-03-01T12:00:00.000Z',
  updatedAt: '2026-03-01T12:00:00.000Z',
  editedAt: null,
  user: null,
};
export const sendAck: CommandAck = { success: true, message: storedRecord };
export const editRecord: MessageUpdatedPayload = {
  id: 'm1',
  messageId: 'm1',
  chatId: 'c1',
  content: 'hi!',
  type: 'text',
  metadata: {},
  editedAt: '2026-03-01T12:01:00.000Z',
  updatedAt: '2026-03-01T12:01:00.000Z',
};
