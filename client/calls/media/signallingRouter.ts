// Routes the incoming call signalling to the media session. An offer is
// answered only while the call surface shows the store's current call;
// until then the newest offer waits. Candidates that arrive before their
// call has a media session wait in a queue per call and are applied right
// after the answer.
import type { CallEventName } from '../../messaging';
import { pushBounded } from './mediaSession';

export const MAX_QUEUED_CANDIDATES_PER_CALL = 64;

export interface SurfaceFacts {
  surfaceMode: 'hidden' | 'fullscreen' | 'floating';
  surfaceChatId: string | null;
  currentCall: { id: string; chatId: string } | null;
}

export interface SignallingTarget {
  answerCall(callId: string, chatId: string, remoteUserId: string, offer: RTCSessionDescriptionInit): Promise<void>;
  handleAnswer(callId: string, answer: RTCSessionDescriptionInit): Promise<void>;
  handleIceCandidate(callId: string, candidate: RTCIceCandidateInit): Promise<void>;
  getSession(): { callId: string; chatId: string } | null;
}

export interface SignallingRouterDeps {
  /** The signed-in user; events addressed to someone else are ignored. */
  userId(): string | null;
  surface(): SurfaceFacts;
  target: SignallingTarget;
}

interface HeldOffer {
  callId: string;
  fromUserId: string;
  sdp: RTCSessionDescriptionInit;
}

type Payload = Record<string, unknown>;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function sessionDescription(value: unknown): RTCSessionDescriptionInit | null {
  return value && typeof value === 'object' ? (value as RTCSessionDescriptionInit) : null;
}

export class CallSignallingRouter {
  private heldOffer: HeldOffer | null = null;
  private queues = new Map<string, RTCIceCandidateInit[]>();
  private currentCallId: string | null = null;

  constructor(private readonly deps: SignallingRouterDeps) {}

  receive(event: CallEventName, raw: unknown): void {
    const payload = (raw && typeof raw === 'object' ? raw : {}) as Payload;
    const toUserId = payload.toUserId;
    if (toUserId !== undefined && toUserId !== null && toUserId !== this.deps.userId()) return;
    switch (event) {
      case 'call:rtc-offer':
        this.onOffer(payload);
        break;
      case 'call:rtc-answer':
        this.onAnswer(payload);
        break;
      case 'call:ice-candidate':
        this.onCandidate(payload);
        break;
      default:
        break;
    }
  }

  /** Re-reads the surface: drops what belongs to other calls, answers a held offer that now can be. */
  reconsider(): void {
    const currentCallId = this.deps.surface().currentCall?.id ?? null;
    if (currentCallId !== this.currentCallId) {
      this.currentCallId = currentCallId;
      if (this.heldOffer && this.heldOffer.callId !== currentCallId) this.heldOffer = null;
      for (const callId of [...this.queues.keys()]) {
        if (callId !== currentCallId) this.queues.delete(callId);
      }
    }
    const held = this.heldOffer;
    if (!held) return;
    const chatId = this.answerableChat(held.callId);
    if (!chatId) return;
    this.heldOffer = null;
    this.answer(held, chatId).catch((error: unknown) => console.error('Failed to process queued RTC offer:', error));
  }

  private answerableChat(callId: string): string | null {
    const { surfaceMode, surfaceChatId, currentCall } = this.deps.surface();
    if (surfaceMode === 'hidden' || currentCall?.id !== callId) return null;
    return currentCall.chatId || surfaceChatId || this.deps.target.getSession()?.chatId || null;
  }

  private onOffer(payload: Payload): void {
    const callId = text(payload.callId);
    const fromUserId = text(payload.fromUserId);
    const sdp = sessionDescription(payload.sdp);
    if (!callId || !fromUserId || !sdp) return;
    const offer = { callId, fromUserId, sdp };
    const chatId = this.answerableChat(callId);
    if (!chatId) {
      this.heldOffer = offer;
      return;
    }
    this.answer(offer, chatId).catch((error: unknown) => console.error('Failed to handle RTC offer:', error));
  }

  private async answer(offer: HeldOffer, chatId: string): Promise<void> {
    await this.deps.target.answerCall(offer.callId, chatId, offer.fromUserId, offer.sdp);
    const queued = this.queues.get(offer.callId) ?? [];
    this.queues.delete(offer.callId);
    for (const candidate of queued) {
      try {
        await this.deps.target.handleIceCandidate(offer.callId, candidate);
      } catch (error) {
        console.warn('Failed to flush queued ICE candidate:', error);
      }
    }
  }

  private onAnswer(payload: Payload): void {
    const callId = text(payload.callId);
    const sdp = sessionDescription(payload.sdp);
    if (!callId || !sdp) return;
    this.deps.target
      .handleAnswer(callId, sdp)
      .catch((error: unknown) => console.error('Failed to handle RTC answer:', error));
  }

  private onCandidate(payload: Payload): void {
    const callId = text(payload.callId);
    const candidate = payload.candidate as RTCIceCandidateInit | undefined;
    if (!callId || !candidate || typeof candidate !== 'object') return;
    if (this.deps.target.getSession()?.callId !== callId) {
      const queue = this.queues.get(callId) ?? [];
      pushBounded(queue, candidate, MAX_QUEUED_CANDIDATES_PER_CALL);
      this.queues.set(callId, queue);
      return;
    }
    this.deps.target
      .handleIceCandidate(callId, candidate)
      .catch((error: unknown) => console.error('Failed to handle ICE candidate:', error));
  }
}
