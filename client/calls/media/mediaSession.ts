// The media session record: one call's peer connection, its streams, its
// phase and its timers. `CallSessionManager` owns the one live record.

export type MediaPhase = 'dialing' | 'negotiating' | 'connecting' | 'connected' | 'ended' | 'failed';

export interface MediaCapabilities {
  hasMultipleCameras: boolean;
  hasMultipleMics: boolean;
  hasAudioOutputs: boolean;
  videoInputCount: number;
  audioInputCount: number;
  audioOutputCount: number;
}

export interface MediaSession {
  callId: string;
  chatId: string;
  localUserId: string;
  remoteUserId: string;
  phase: MediaPhase;
  error: string | null;
  /** Remote candidates received before the remote description, newest last. */
  pendingRemoteIceCandidates: RTCIceCandidateInit[];
  localAudioEnabled: boolean;
  localVideoEnabled: boolean;
  mediaCapabilities: MediaCapabilities;
  createdAt: number;
  startedAt: number | null;
  endedAt: number | null;
  pc: RTCPeerConnection | null;
  localStream: MediaStream | null;
  remoteStream: MediaStream | null;
  phaseTimer: ReturnType<typeof setTimeout> | null;
  hardTimer: ReturnType<typeof setTimeout> | null;
}

export const CALL_TIMEOUTS = {
  dialMs: 12_000,
  negotiationMs: 15_000,
  connectingMs: 20_000,
  hardLimitMs: 300_000,
} as const;

export const MAX_PENDING_REMOTE_CANDIDATES = 128;

export const SESSION_TEXTS = {
  dialTimeout: 'Dial timeout - no answer from remote',
  negotiationTimeout: 'Negotiation timeout',
  connectionTimeout: 'Connection timeout',
  peerDisconnected: 'Peer disconnected',
  peerFailed: 'PeerConnection failed',
  noLocalStream: 'No active local stream',
  noVideoTrack: 'Selected camera did not provide a video track',
  noAudioTrack: 'Selected microphone did not provide an audio track',
} as const;

/** Why a session ended when its five minutes ran out; sent with "call:leave". */
export const CALL_DURATION_LIMIT_REASON = 'call_duration_limit';

export const NO_CAPABILITIES: MediaCapabilities = {
  hasMultipleCameras: false,
  hasMultipleMics: false,
  hasAudioOutputs: false,
  videoInputCount: 0,
  audioInputCount: 0,
  audioOutputCount: 0,
};

export function capabilitiesOf(devices: readonly MediaDeviceInfo[]): MediaCapabilities {
  const count = (kind: MediaDeviceKind) => devices.filter((device) => device.kind === kind).length;
  const videoInputCount = count('videoinput');
  const audioInputCount = count('audioinput');
  const audioOutputCount = count('audiooutput');
  return {
    hasMultipleCameras: videoInputCount > 1,
    hasMultipleMics: audioInputCount > 1,
    hasAudioOutputs: audioOutputCount > 0,
    videoInputCount,
    audioInputCount,
    audioOutputCount,
  };
}

/** Appends keeping the newest `limit` entries. */
export function pushBounded<T>(list: T[], item: T, limit: number): void {
  list.push(item);
  if (list.length > limit) list.splice(0, list.length - limit);
}

export function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}
