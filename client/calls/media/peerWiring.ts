// The peer connection of one media session: created with the ICE
// configuration, carrying every local track, and reporting remote tracks,
// local candidates and state changes to its owner.

export interface PeerWiringHandlers {
  onRemoteTrack(track: MediaStreamTrack): void;
  onLocalCandidate(candidate: RTCIceCandidateInit): void;
  onStateChange(pc: RTCPeerConnection): void;
}

export function wirePeerConnection(
  pc: RTCPeerConnection,
  stream: MediaStream,
  handlers: PeerWiringHandlers,
): RTCPeerConnection {
  stream.getTracks().forEach((track) => pc.addTrack(track, stream));
  pc.ontrack = (event) => handlers.onRemoteTrack(event.track);
  pc.onicecandidate = (event) => {
    if (event.candidate) handlers.onLocalCandidate(event.candidate.toJSON());
  };
  pc.onconnectionstatechange = () => handlers.onStateChange(pc);
  return pc;
}

/** Applies queued remote candidates in order; one that fails is logged and skipped. */
export async function applyQueuedCandidates(pc: RTCPeerConnection, queued: RTCIceCandidateInit[]): Promise<void> {
  for (const candidate of queued) {
    try {
      await pc.addIceCandidate(candidate);
    } catch (error) {
      console.warn('Failed to flush pending ICE candidate:', error);
    }
  }
}

/** The local description as it goes on the wire. */
export function wireDescription(description: RTCSessionDescription | null): RTCSessionDescriptionInit | null {
  return description ? { type: description.type, sdp: description.sdp } : null;
}

export type PhaseStep =
  { kind: 'connecting' } | { kind: 'connected' } | { kind: 'failed'; error: string } | { kind: 'ended' } | null;

/** What a connection state means for a session in `phase`; null when nothing changes. */
export function phaseStepFor(
  state: RTCPeerConnectionState,
  phase: string,
  texts: { disconnected: string; failed: string },
): PhaseStep {
  switch (state) {
    case 'connecting':
      return phase === 'dialing' || phase === 'negotiating' ? { kind: 'connecting' } : null;
    case 'connected':
      return { kind: 'connected' };
    case 'disconnected':
      return { kind: 'failed', error: texts.disconnected };
    case 'failed':
      return { kind: 'failed', error: texts.failed };
    case 'closed':
      return { kind: 'ended' };
    default:
      return null;
  }
}
