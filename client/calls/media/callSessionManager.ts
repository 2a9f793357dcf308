// One call's media at a time: local media, the peer connection, its phase
// machine and timers. Start, answer and end run one after another on a
// promise chain, so a late end never interleaves with a new start; every
// timer and connection handler first checks that its session is still the
// live one.
import { CALL_CLIENT_EVENTS } from '../callEvents';
import type { IceConfiguration } from './iceConfiguration';
import { stopStream, type LocalMediaRequest } from './localMedia';
import {
  CALL_DURATION_LIMIT_REASON,
  CALL_TIMEOUTS,
  MAX_PENDING_REMOTE_CANDIDATES,
  NO_CAPABILITIES,
  SESSION_TEXTS,
  capabilitiesOf,
  pushBounded,
  type MediaCapabilities,
  type MediaPhase,
  type MediaSession,
} from './mediaSession';
import { applyQueuedCandidates, phaseStepFor, wireDescription, wirePeerConnection } from './peerWiring';
import { MediaSessionHolder } from './mediaSessionHolder';
import { switchLiveTrack, type TrackKind } from './trackSwitch';

export interface CallSessionDeps {
  /** Sends a realtime event (dropped while there is no socket). */
  emit(event: string, payload: unknown): void;
  localUserId: string;
  getIceConfiguration(): Promise<IceConfiguration>;
  acquireLocalMedia(request: LocalMediaRequest): Promise<MediaStream>;
  createPeerConnection(configuration: RTCConfiguration): RTCPeerConnection;
  createMediaStream(): MediaStream;
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  enumerateDevices(): Promise<MediaDeviceInfo[]>;
  /** The call reached its time limit: the session has been ended here; end the call itself. */
  endCallForLimit(callId: string, reason: string): void;
}

export class CallSessionManager extends MediaSessionHolder {
  private capabilities: MediaCapabilities = NO_CAPABILITIES;
  private preferredVideoInput = '';
  private preferredAudioInput = '';

  constructor(private deps: CallSessionDeps) {
    super();
  }

  /** Replaces the dependencies that change over the owner's life (socket, user id). */
  updateDeps(next: Partial<CallSessionDeps>): void {
    this.deps = { ...this.deps, ...next };
  }

  private createRecord(callId: string, chatId: string, remoteUserId: string, phase: MediaPhase): MediaSession {
    return {
      callId,
      chatId,
      localUserId: this.deps.localUserId,
      remoteUserId,
      phase,
      error: null,
      pendingRemoteIceCandidates: [],
      localAudioEnabled: true,
      localVideoEnabled: true,
      mediaCapabilities: this.capabilities,
      createdAt: Date.now(),
      startedAt: null,
      endedAt: null,
      pc: null,
      localStream: null,
      remoteStream: null,
      phaseTimer: null,
      hardTimer: null,
    };
  }

  /**
   * Local media for `session`; a failure marks it failed and rethrows. Null
   * when the session was replaced meanwhile (the stream is stopped then).
   */
  private async acquire(session: MediaSession): Promise<MediaStream | null> {
    let stream: MediaStream;
    try {
      stream = await this.deps.acquireLocalMedia({
        preferredCamera: this.preferredVideoInput,
        preferredMicrophone: this.preferredAudioInput,
      });
    } catch (error) {
      if (!this.isLive(session)) return null;
      this.fail(session, errorMessage(error));
      this.syncSessionUi();
      throw error;
    }
    if (!this.isLive(session)) {
      stopStream(stream);
      return null;
    }
    session.localStream = stream;
    this.syncSessionUi();
    return stream;
  }

  /** The session's peer connection with the local tracks; null when the session was replaced meanwhile. */
  private async connect(session: MediaSession, stream: MediaStream): Promise<RTCPeerConnection | null> {
    const configuration = await this.deps.getIceConfiguration();
    if (!this.isLive(session)) return null;
    session.pc = wirePeerConnection(this.deps.createPeerConnection(configuration), stream, {
      onRemoteTrack: (track) => {
        if (!this.isLive(session)) return;
        session.remoteStream ??= this.deps.createMediaStream();
        if (!session.remoteStream.getTracks().includes(track)) session.remoteStream.addTrack(track);
        this.syncSessionUi();
      },
      onLocalCandidate: (candidate) => {
        if (!this.isLive(session)) return;
        this.deps.emit(CALL_CLIENT_EVENTS.iceCandidate, {
          callId: session.callId,
          toUserId: session.remoteUserId,
          candidate,
        });
      },
      onStateChange: (pc) => this.onConnectionState(session, pc),
    });
    return session.pc;
  }

  private onConnectionState(session: MediaSession, pc: RTCPeerConnection): void {
    if (!this.isLive(session) || session.pc !== pc) return;
    const step = phaseStepFor(pc.connectionState, session.phase, {
      disconnected: SESSION_TEXTS.peerDisconnected,
      failed: SESSION_TEXTS.peerFailed,
    });
    if (!step) return;
    switch (step.kind) {
      case 'connecting':
        session.phase = 'connecting';
        this.startPhaseTimer(session, 'connecting', CALL_TIMEOUTS.connectingMs, SESSION_TEXTS.connectionTimeout);
        break;
      case 'connected':
        session.phase = 'connected';
        session.startedAt = Date.now();
        this.clearPhaseTimer(session);
        session.hardTimer ??= setTimeout(() => this.onHardLimit(session), CALL_TIMEOUTS.hardLimitMs);
        break;
      case 'failed':
        this.fail(session, step.error);
        break;
      case 'ended':
        session.phase = 'ended';
        break;
    }
    this.syncSessionUi();
  }

  /** Five minutes of connection end the call as a hang-up would. */
  private onHardLimit(session: MediaSession): void {
    if (!this.isLive(session)) return;
    const { callId } = session;
    void this.endCall(CALL_DURATION_LIMIT_REASON).then(() =>
      this.deps.endCallForLimit(callId, CALL_DURATION_LIMIT_REASON),
    );
  }

  /** Fails, tears down and rethrows: the signalling step of a start or an answer went wrong. */
  private abandon(session: MediaSession, error: unknown): never {
    if (this.isLive(session)) {
      this.fail(session, errorMessage(error));
      this.tearDown();
      this.syncSessionUi();
    }
    throw error;
  }

  /**
   * One side's start, in the serial chain: a fresh record in `phase`, local media, the
   * connection, then `describe` sets the descriptions and answers the local one, which goes to
   * the remote user as `event`; then the phase's timer runs.
   */
  private startSide(
    ids: { callId: string; chatId: string; remoteUserId: string },
    side: {
      phase: 'dialing' | 'negotiating';
      event: typeof CALL_CLIENT_EVENTS.rtcOffer | typeof CALL_CLIENT_EVENTS.rtcAnswer;
      describe: (pc: RTCPeerConnection, session: MediaSession) => Promise<void>;
      timeoutMs: number;
      timeoutText: string;
    },
  ): Promise<void> {
    return this.serialStart(async () => {
      this.tearDown();
      const session = this.createRecord(ids.callId, ids.chatId, ids.remoteUserId, side.phase);
      this.record = session;
      this.syncSessionUi();
      const stream = await this.acquire(session);
      if (!stream) return;
      try {
        const pc = await this.connect(session, stream);
        if (!pc) return;
        await side.describe(pc, session);
        if (!this.isLive(session)) return;
        this.deps.emit(side.event, {
          callId: ids.callId,
          toUserId: ids.remoteUserId,
          sdp: wireDescription(pc.localDescription),
        });
      } catch (error) {
        this.abandon(session, error);
      }
      this.startPhaseTimer(session, side.phase, side.timeoutMs, side.timeoutText);
      this.syncSessionUi();
    });
  }

  initiateCall = (callId: string, chatId: string, remoteUserId: string): Promise<void> =>
    this.startSide(
      { callId, chatId, remoteUserId },
      {
        phase: 'dialing',
        event: CALL_CLIENT_EVENTS.rtcOffer,
        describe: async (pc) => pc.setLocalDescription(await pc.createOffer()),
        timeoutMs: CALL_TIMEOUTS.dialMs,
        timeoutText: SESSION_TEXTS.dialTimeout,
      },
    );

  answerCall = (
    callId: string,
    chatId: string,
    remoteUserId: string,
    offer: RTCSessionDescriptionInit,
  ): Promise<void> =>
    this.startSide(
      { callId, chatId, remoteUserId },
      {
        phase: 'negotiating',
        event: CALL_CLIENT_EVENTS.rtcAnswer,
        describe: async (pc, session) => {
          await pc.setRemoteDescription(offer);
          await applyQueuedCandidates(pc, session.pendingRemoteIceCandidates.splice(0));
          await pc.setLocalDescription(await pc.createAnswer());
        },
        timeoutMs: CALL_TIMEOUTS.negotiationMs,
        timeoutText: SESSION_TEXTS.negotiationTimeout,
      },
    );

  /** Answers an offer within the current session's call and chat. */
  handleOffer = (offer: RTCSessionDescriptionInit, fromUserId: string): Promise<void> => {
    const session = this.record;
    if (!session) return Promise.resolve();
    return this.answerCall(session.callId, session.chatId, fromUserId, offer);
  };

  handleAnswer = async (callId: string, answer: RTCSessionDescriptionInit): Promise<void> => {
    const session = this.record;
    const pc = session?.pc;
    if (!session || !pc || session.callId !== callId) return;
    try {
      await pc.setRemoteDescription(answer);
      await applyQueuedCandidates(pc, session.pendingRemoteIceCandidates.splice(0));
    } catch (error) {
      if (!this.isLive(session)) return;
      this.fail(session, errorMessage(error));
      this.syncSessionUi();
    }
  };

  /**
   * Adds a remote candidate, or queues it while the remote description (or the
   * connection itself, during media acquisition) is not there yet.
   */
  handleIceCandidate = async (callId: string, candidate: RTCIceCandidateInit): Promise<void> => {
    const session = this.record;
    if (!session || session.callId !== callId) return;
    const pc = session.pc;
    if (!pc || !pc.remoteDescription) {
      pushBounded(session.pendingRemoteIceCandidates, candidate, MAX_PENDING_REMOTE_CANDIDATES);
      return;
    }
    try {
      await pc.addIceCandidate(candidate);
    } catch (error) {
      console.warn('Failed to add ICE candidate:', error);
    }
  };

  endCall = (reason: string): Promise<void> =>
    this.serial(async () => {
      const session = this.record;
      if (!session) return;
      session.phase = 'ended';
      session.endedAt = Date.now();
      session.error = reason;
      this.deps.emit(CALL_CLIENT_EVENTS.leave, { callId: session.callId, reason });
      this.tearDown();
      this.syncSessionUi();
    });

  /** Tears everything down without telling anyone. */
  resetSession = (): void => {
    this.generation += 1;
    if (!this.record) return;
    this.tearDown();
    this.syncSessionUi();
  };

  private setTracksEnabled(kind: TrackKind, enabled: boolean): void {
    const session = this.record;
    if (!session) return;
    if (kind === 'audio') session.localAudioEnabled = enabled;
    else session.localVideoEnabled = enabled;
    session.localStream?.getTracks().forEach((track) => {
      if (track.kind === kind) track.enabled = enabled;
    });
    this.syncSessionUi();
  }

  setLocalAudioEnabled = (enabled: boolean): void => this.setTracksEnabled('audio', enabled);
  setLocalVideoEnabled = (enabled: boolean): void => this.setTracksEnabled('video', enabled);

  enumerateMediaDevices = async (): Promise<MediaCapabilities> => {
    try {
      this.capabilities = capabilitiesOf(await this.deps.enumerateDevices());
      if (this.record) {
        this.record.mediaCapabilities = this.capabilities;
        this.syncSessionUi();
      }
    } catch (error) {
      console.warn('Failed to enumerate media devices:', error);
    }
    return this.capabilities;
  };

  setPreferredVideoInput = (deviceId: string): void => {
    this.preferredVideoInput = deviceId;
  };

  setPreferredAudioInput = (deviceId: string): void => {
    this.preferredAudioInput = deviceId;
  };

  getPreferredDevices = (): { videoInput: string; audioInput: string } => ({
    videoInput: this.preferredVideoInput,
    audioInput: this.preferredAudioInput,
  });

  private async switchDevice(kind: TrackKind, deviceId: string): Promise<void> {
    const session = this.record;
    if (!session) return;
    await switchLiveTrack(session, kind, deviceId, this.deps.getUserMedia);
    if (this.isLive(session)) this.syncSessionUi();
  }

  setVideoInputDevice = async (deviceId: string): Promise<void> => {
    this.setPreferredVideoInput(deviceId);
    await this.switchDevice('video', deviceId);
  };

  setAudioInputDevice = async (deviceId: string): Promise<void> => {
    this.setPreferredAudioInput(deviceId);
    await this.switchDevice('audio', deviceId);
  };

  /** The owner is going away. */
  dispose(): void {
    this.tearDown();
    this.snapshot = null;
  }
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
