// Subscribes the provider's own handlers to a socket: every received event is
// applied to its store or handed to the runtime registered for it. Handlers
// run one at a time in arrival order; "message:new" awaits decryption, so a
// later event may finish before an earlier encrypted message.
import { accountEventHandlers } from './accountEvents';
import { handleAssistantOutcome, handleAssistantProposal } from './assistantActions';
import { toHistoryItem, toHistoryRequest, type ChatHistoryRuntimeHandlers } from './chatHistory';
import type { RealtimeSocket } from './connection';
import {
  ASSISTANT_OUTCOME_EVENTS,
  ASSISTANT_PROPOSAL_EVENTS,
  CALL_EVENTS,
  CONSOLE_ONLY_EVENTS,
  FILE_TRANSFER_RECORD_EVENTS,
  FILE_TRANSFER_SIGNALING_EVENTS,
  HISTORY_EVENTS,
  PUBLIC_FILE_EVENTS,
  SERVER_EVENTS,
  type CallEventName,
  type FileTransferRecordEventName,
  type FileTransferSignalingEventName,
  type HistoryPayload,
  type PublicFileEventName,
  type PublicFilePayload,
  type ServerEventHandler,
  type ServerEventName,
  type TransferPayload,
} from './events';
import {
  handleE2eeEnabled,
  handleMessageDeleted,
  handleMessageNew,
  handleMessageUpdated,
  handlePresence,
  type DispatchContext,
  type E2eeDevicePreparation,
} from './incomingChat';
import { createSignalingSlot, createSingleSlot, type SignalingSlot, type SingleSlot } from './slots';
import type { RepairItem } from '../messages/historyRepair';

/** The registration slots of one page; later work fills them. */
export interface RealtimeSlots {
  /** The open chat screen's handler for "file:rtc-offer", "file:rtc-answer", "file:ice-candidate". */
  fileTransferSignaling: SignalingSlot<FileTransferSignalingEventName>;
  /** The peer-transfer records: offers and their answers. */
  fileTransferRecords: SignalingSlot<FileTransferRecordEventName>;
  /** The public file runtime. */
  publicFileSignaling: SignalingSlot<PublicFileEventName>;
  /** Call state and signalling. */
  callSignaling: SignalingSlot<CallEventName>;
  /** The chat-history repair runtime (one per page). */
  chatHistory: SingleSlot<ChatHistoryRuntimeHandlers>;
  /** Prepares this device when a chat switches encryption on. */
  e2eeDevicePreparation: SingleSlot<E2eeDevicePreparation>;
}

export function createRealtimeSlots(): RealtimeSlots {
  return {
    fileTransferSignaling: createSignalingSlot('File transfer signalling'),
    fileTransferRecords: createSignalingSlot('File transfer'),
    publicFileSignaling: createSignalingSlot('Public file'),
    callSignaling: createSignalingSlot('Call'),
    chatHistory: createSingleSlot(),
    e2eeDevicePreparation: createSingleSlot(),
  };
}

/** The events the provider handles: all but typing, which the open chat screen subscribes to itself. */
export type ProviderEventName = Exclude<
  ServerEventName,
  typeof SERVER_EVENTS.userTyping | typeof SERVER_EVENTS.userTypingStop | typeof SERVER_EVENTS.aiGenerating
>;

/** One handler per event, each taking that event's payload. */
export type IncomingHandlers = { [Event in ProviderEventName]: ServerEventHandler<Event> };

function logFailure(event: string) {
  return (error: unknown) => console.error(`[Socket] Handling ${event} failed:`, error);
}

/** The same kind of handler for each of `events`, told which event it got. */
function forEach<Name extends string, Handler>(
  events: readonly Name[],
  handler: (event: Name) => Handler,
): Record<Name, Handler> {
  return Object.fromEntries(events.map((event) => [event, handler(event)])) as Record<Name, Handler>;
}

function historyItem(kind: RepairItem['kind'], slots: RealtimeSlots) {
  return (payload: HistoryPayload | null | undefined) => {
    const item = toHistoryItem(kind, payload);
    if (item) slots.chatHistory.current()?.receiveItem(item);
  };
}

/** The provider's handler of every event it handles, applying it to its store or handing it to its runtime's slot. */
export function incomingHandlers(context: () => DispatchContext, slots: RealtimeSlots): IncomingHandlers {
  return {
    [SERVER_EVENTS.messageNew]: (payload) => {
      handleMessageNew(payload, context()).catch(logFailure(SERVER_EVENTS.messageNew));
    },
    [SERVER_EVENTS.messageUpdated]: (payload) => {
      handleMessageUpdated(payload).catch(logFailure(SERVER_EVENTS.messageUpdated));
    },
    [SERVER_EVENTS.messageDeleted]: handleMessageDeleted,
    [SERVER_EVENTS.chatE2eeEnabled]: (payload) => handleE2eeEnabled(payload, slots.e2eeDevicePreparation),
    [SERVER_EVENTS.presenceUpdate]: handlePresence,
    ...accountEventHandlers((to) => context().navigate(to)),
    ...forEach(CONSOLE_ONLY_EVENTS, (event) => (payload: unknown) => console.log(`[Socket] ${event}`, payload)),
    ...forEach(ASSISTANT_PROPOSAL_EVENTS, () => handleAssistantProposal),
    ...forEach(ASSISTANT_OUTCOME_EVENTS, () => handleAssistantOutcome),
    ...forEach(CALL_EVENTS, (event) => (payload: unknown) => void slots.callSignaling.dispatch(event, payload)),
    ...forEach(FILE_TRANSFER_RECORD_EVENTS, (event) => (payload: TransferPayload | null | undefined) => {
      if (payload?.transferId) slots.fileTransferRecords.dispatch(event, payload);
    }),
    ...forEach(FILE_TRANSFER_SIGNALING_EVENTS, (event) => (payload: TransferPayload | null | undefined) => {
      if (payload?.transferId) slots.fileTransferSignaling.dispatch(event, payload);
    }),
    ...forEach(PUBLIC_FILE_EVENTS, (event) => (payload: PublicFilePayload | null | undefined) => {
      if (payload) slots.publicFileSignaling.dispatch(event, payload);
    }),
    [HISTORY_EVENTS.request]: (payload) => {
      const request = toHistoryRequest(payload);
      if (request) slots.chatHistory.current()?.answerRequest(request);
    },
    [HISTORY_EVENTS.batch]: historyItem('batch', slots),
    [HISTORY_EVENTS.complete]: historyItem('complete', slots),
    [HISTORY_EVENTS.cancel]: historyItem('cancel', slots),
  };
}

/** Subscribes every received event of the protocol to `socket`. */
export function attachIncomingHandlers(
  socket: RealtimeSocket,
  context: () => DispatchContext,
  slots: RealtimeSlots,
): void {
  const handlers = incomingHandlers(context, slots);
  for (const event of Object.keys(handlers) as ProviderEventName[]) socket.on(event, handlers[event]);
}
