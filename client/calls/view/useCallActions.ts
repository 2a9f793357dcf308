// What the call view's buttons do: hang up, mute, hide the camera, refresh
// the join token and pick devices. Every local mute change is reported to
// the other side as "call:media-state".
import { useCallback, useEffect, type RefObject } from 'react';
import { SESSION_EVENTS } from '../callEvents';
import { useCallSessionManager } from '../media';
import { useCallStore } from '../store/callStore';
import { nextCamera, type CallDevices } from './useCallDevices';

const MANUAL_HANGUP = 'manual_hangup';

interface ActionSocket {
  emit(event: string, ...args: unknown[]): unknown;
}

export interface CallActionsInput {
  callId: string | null;
  socket: ActionSocket | null;
  peerJoined: boolean;
  devices: CallDevices;
  remoteVideo: RefObject<HTMLVideoElement | null>;
  setMediaError(error: string | null): void;
  onEnded(): void;
}

export interface CallActions {
  hangUp(): Promise<void>;
  toggleAudio(): void;
  toggleVideo(): void;
  refreshToken(): void;
  selectCamera(deviceId: string): void;
  selectMicrophone(deviceId: string): void;
  selectOutput(deviceId: string): void;
  switchCamera(): void;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

type SinkElement = HTMLVideoElement & { setSinkId?: (id: string) => Promise<void> };

export function useCallActions(input: CallActionsInput): CallActions {
  const { callId, socket, peerJoined, devices, remoteVideo, setMediaError, onEnded } = input;
  const manager = useCallSessionManager();
  const { endCall, setLocalAudioEnabled, setLocalVideoEnabled, setVideoInputDevice, setAudioInputDevice } = manager;
  const localStream = manager.session?.localStream ?? null;

  const reportMediaState = useCallback(() => {
    if (!socket || !callId) return;
    const { audioMuted, videoMuted } = useCallStore.getState();
    // The same event goes both ways: the service relays it to the others with `userId`.
    socket.emit(SESSION_EVENTS.mediaState, { callId, audioMuted, videoMuted });
  }, [socket, callId]);

  // The other user learns flags set before they joined.
  useEffect(() => {
    const { audioMuted, videoMuted } = useCallStore.getState();
    if (peerJoined && (audioMuted || videoMuted)) reportMediaState();
  }, [peerJoined, reportMediaState]);

  // A new local stream starts with every track on; the user's mute flags still hold.
  useEffect(() => {
    if (!localStream) return;
    const { audioMuted, videoMuted } = useCallStore.getState();
    if (audioMuted) setLocalAudioEnabled(false);
    if (videoMuted) setLocalVideoEnabled(false);
  }, [localStream, setLocalAudioEnabled, setLocalVideoEnabled]);

  const toggleAudio = useCallback(() => {
    const muted = !useCallStore.getState().audioMuted;
    useCallStore.getState().setAudioMuted(muted);
    setLocalAudioEnabled(!muted);
    reportMediaState();
  }, [setLocalAudioEnabled, reportMediaState]);

  const toggleVideo = useCallback(() => {
    const muted = !useCallStore.getState().videoMuted;
    useCallStore.getState().setVideoMuted(muted);
    setLocalVideoEnabled(!muted);
    reportMediaState();
  }, [setLocalVideoEnabled, reportMediaState]);

  const hangUp = useCallback(async () => {
    await endCall(MANUAL_HANGUP);
    try {
      await useCallStore.getState().endCurrentCall(MANUAL_HANGUP);
    } catch {
      // The store shows why; the view stays so the user can try again.
      return;
    }
    onEnded();
  }, [endCall, onEnded]);

  const refreshToken = useCallback(() => {
    if (!callId) return;
    // A failure is the store's error text.
    useCallStore
      .getState()
      .refreshJoinToken(callId)
      .catch(() => undefined);
  }, [callId]);

  const { select, lists, selection } = devices;
  const selectCamera = useCallback(
    (deviceId: string) => {
      select('camera', deviceId);
      setVideoInputDevice(deviceId).catch((error: unknown) => setMediaError(failureText(error)));
    },
    [select, setVideoInputDevice, setMediaError],
  );

  const selectMicrophone = useCallback(
    (deviceId: string) => {
      select('microphone', deviceId);
      setAudioInputDevice(deviceId).catch((error: unknown) => setMediaError(failureText(error)));
    },
    [select, setAudioInputDevice, setMediaError],
  );

  const selectOutput = useCallback(
    (deviceId: string) => {
      select('output', deviceId);
      const element = remoteVideo.current as SinkElement | null;
      element?.setSinkId?.(deviceId).catch(() => undefined);
    },
    [select, remoteVideo],
  );

  const switchCamera = useCallback(() => {
    const next = nextCamera(lists.videoInputs, selection.camera);
    if (next) selectCamera(next);
  }, [lists.videoInputs, selection.camera, selectCamera]);

  return { hangUp, toggleAudio, toggleVideo, refreshToken, selectCamera, selectMicrophone, selectOutput, switchCamera };
}
