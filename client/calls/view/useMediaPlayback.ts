// Puts the local preview and the peer's media on their elements. The preview
// is muted; the peer plays aloud at full volume. Each plays when its metadata
// loads or it can play; a refused peer playback is reported until the next
// successful one.
import { useEffect, useRef, useState, type RefObject } from 'react';

export interface PlaybackBlock {
  /** The browser's reason, when it gave one. */
  reason: string | null;
}

function reasonOf(error: unknown): string | null {
  if (error instanceof Error && error.message) return error.message;
  return typeof error === 'string' && error ? error : null;
}

function useStreamOnElement(
  element: RefObject<HTMLVideoElement | null>,
  stream: MediaStream | null,
  remote: boolean,
  onPlayed: () => void,
  onRefused: (error: unknown) => void,
): void {
  useEffect(() => {
    const video = element.current;
    if (!video) return;
    video.muted = !remote;
    video.playsInline = true;
    if (remote) video.volume = 1;
    if (video.srcObject !== stream) video.srcObject = stream;
    if (!stream) return;
    const play = () => {
      const started = video.play();
      if (!started) return;
      started.then(onPlayed, onRefused);
    };
    video.addEventListener('loadedmetadata', play);
    video.addEventListener('canplay', play);
    return () => {
      video.removeEventListener('loadedmetadata', play);
      video.removeEventListener('canplay', play);
    };
  }, [element, stream, remote, onPlayed, onRefused]);
}

export interface MediaPlayback {
  localVideo: RefObject<HTMLVideoElement | null>;
  remoteVideo: RefObject<HTMLVideoElement | null>;
  remoteBlocked: PlaybackBlock | null;
}

const ignore = () => undefined;

export function useMediaPlayback(localStream: MediaStream | null, remoteStream: MediaStream | null): MediaPlayback {
  const localVideo = useRef<HTMLVideoElement | null>(null);
  const remoteVideo = useRef<HTMLVideoElement | null>(null);
  const [remoteBlocked, setRemoteBlocked] = useState<PlaybackBlock | null>(null);
  const [handlers] = useState(() => ({
    played: () => setRemoteBlocked(null),
    refused: (error: unknown) => setRemoteBlocked({ reason: reasonOf(error) }),
  }));

  useStreamOnElement(localVideo, localStream, false, ignore, ignore);
  useStreamOnElement(remoteVideo, remoteStream, true, handlers.played, handlers.refused);

  return { localVideo, remoteVideo, remoteBlocked };
}
