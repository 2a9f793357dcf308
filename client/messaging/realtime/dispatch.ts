// Subscribes the provider's own handlers to a socket: every received event is
// applied to its store or handed to the runtime registered for it. Handlers
// run one at a time in arrival order; "message:new" awaits decryption, so a
// later event may finish before an earlier encrypted message.
import { handleAccountEvent, type AccountEventName } from './accountEvents';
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
  type PublicFileEventName,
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

type Handler = (payload: never) => void;

function logFailure(event: string) {
  return (error: unknown) => console.error(`[Socket] Handling ${event} failed:`, error);
}

/** Subscribes every received event of the protocol to `socket`. */
export function attachIncomingHandlers(
  socket: RealtimeSocket,
  context: () => DispatchContext,
  slots: RealtimeSlots,
): void {
  const on = (event: string, handler: (payload: never) => void) => socket.on(event, handler as Handler);

  on(SERVER_EVENTS.messageNew, (payload) => {
    handleMessageNew(payload, context()).catch(logFailure(SERVER_EVENTS.messageNew));
  });
  on(SERVER_EVENTS.messageUpdated, (payload) => {
    handleMessageUpdated(payload).catch(logFailure(SERVER_EVENTS.messageUpdated));
  });
  on(SERVER_EVENTS.messageDeleted, (payload) => handleMessageDeleted(payload));
  on(SERVER_EVENTS.chatE2eeEnabled, (payload) => handleE2eeEnabled(payload, slots.e2eeDevicePreparation));
  on(SERVER_EVENTS.presenceUpdate, (payload) => handlePresence(payload));

  for (const event of CONSOLE_ONLY_EVENTS) {
    on(event, (payload) => console.log(`[Socket] ${event}`, payload));
  }

  const accountEvents: AccountEventName[] = [
    SERVER_EVENTS.notificationNew,
    SERVER_EVENTS.walletTransaction,
    SERVER_EVENTS.orderNew,
    SERVER_EVENTS.orderStatus,
  ];
  for (const event of accountEvents) {
    on(event, (payload) => handleAccountEvent(event, payload, (to) => context().navigate(to)));
  }

  for (const event of ASSISTANT_PROPOSAL_EVENTS) on(event, (payload) => handleAssistantProposal(payload));
  for (const event of ASSISTANT_OUTCOME_EVENTS) on(event, (payload) => handleAssistantOutcome(payload));

  for (const event of CALL_EVENTS) on(event, (payload) => slots.callSignaling.dispatch(event, payload));
  for (const event of FILE_TRANSFER_RECORD_EVENTS) {
    on(event, (payload: { transferId?: string } | null) => {
      if (payload?.transferId) slots.fileTransferRecords.dispatch(event, payload);
    });
  }
  for (const event of FILE_TRANSFER_SIGNALING_EVENTS) {
    on(event, (payload: { transferId?: string } | null) => {
      if (payload?.transferId) slots.fileTransferSignaling.dispatch(event, payload);
    });
  }
  for (const event of PUBLIC_FILE_EVENTS) {
    on(event, (payload: { fileId?: string } | null) => {
      if (payload) slots.publicFileSignaling.dispatch(event, payload);
    });
  }

  on(HISTORY_EVENTS.request, (payload) => {
    const request = toHistoryRequest(payload);
    if (request) slots.chatHistory.current()?.answerRequest(request);
  });
  const items = [
    [HISTORY_EVENTS.batch, 'batch'],
    [HISTORY_EVENTS.complete, 'complete'],
    [HISTORY_EVENTS.cancel, 'cancel'],
  ] as const;
  for (const [event, kind] of items) {
    on(event, (payload) => {
      const item = toHistoryItem(kind, payload);
      if (item) slots.chatHistory.current()?.receiveItem(item);
    });
  }
}
