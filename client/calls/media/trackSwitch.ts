// Switching the camera or microphone of a live call: the new device's track
// replaces the old one on the peer connection's sender and in the local
// stream, keeping the session's enabled flag for that kind.
import { stopStream } from './localMedia';
import { SESSION_TEXTS, type MediaSession } from './mediaSession';

export type TrackKind = 'audio' | 'video';

type SwitchTarget = Pick<MediaSession, 'pc' | 'localStream' | 'localAudioEnabled' | 'localVideoEnabled'>;

export async function switchLiveTrack(
  session: SwitchTarget,
  kind: TrackKind,
  deviceId: string,
  getUserMedia: (constraints: MediaStreamConstraints) => Promise<MediaStream>,
): Promise<void> {
  const only = { deviceId: { exact: deviceId } };
  const fresh = await getUserMedia(kind === 'video' ? { video: only, audio: false } : { audio: only, video: false });
  const track = fresh.getTracks().find((candidate) => candidate.kind === kind);
  // Anything else the device handed over is not wanted.
  fresh.getTracks().forEach((other) => {
    if (other !== track) other.stop();
  });
  if (!track) throw new Error(kind === 'video' ? SESSION_TEXTS.noVideoTrack : SESSION_TEXTS.noAudioTrack);
  const local = session.localStream;
  if (!local) {
    track.stop();
    throw new Error(SESSION_TEXTS.noLocalStream);
  }
  try {
    const sender = session.pc?.getSenders().find((candidate) => candidate.track?.kind === kind);
    await sender?.replaceTrack(track);
  } catch (error) {
    stopStream(fresh);
    throw error;
  }
  local.getTracks().forEach((old) => {
    if (old.kind !== kind) return;
    local.removeTrack(old);
    old.stop();
  });
  track.enabled = kind === 'video' ? session.localVideoEnabled : session.localAudioEnabled;
  local.addTrack(track);
}
