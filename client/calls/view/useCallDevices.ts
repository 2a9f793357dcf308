// The cameras, microphones and speakers the view offers, refreshed on start,
// on every "devicechange" and whenever the local stream changes. A selection
// is kept while its device is still there, else the first device is taken;
// the camera and microphone selections become the preferred devices of the
// next acquisition.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isMobileUserAgent, useCallSessionManager } from '../media';

export interface DeviceLists {
  videoInputs: MediaDeviceInfo[];
  audioInputs: MediaDeviceInfo[];
  audioOutputs: MediaDeviceInfo[];
}

export interface DeviceSelection {
  camera: string;
  microphone: string;
  output: string;
}

const NO_DEVICES: DeviceLists = { videoInputs: [], audioInputs: [], audioOutputs: [] };
const NOTHING_SELECTED: DeviceSelection = { camera: '', microphone: '', output: '' };

function keepOrFirst(current: string, devices: readonly MediaDeviceInfo[]): string {
  if (devices.some((device) => device.deviceId === current)) return current;
  return devices[0]?.deviceId ?? '';
}

/** Lists by kind and the selections carried over to them. */
export function arrangeDevices(
  devices: readonly MediaDeviceInfo[],
  previous: DeviceSelection,
): { lists: DeviceLists; selection: DeviceSelection } {
  const lists: DeviceLists = {
    videoInputs: devices.filter((device) => device.kind === 'videoinput'),
    audioInputs: devices.filter((device) => device.kind === 'audioinput'),
    audioOutputs: devices.filter((device) => device.kind === 'audiooutput'),
  };
  return {
    lists,
    selection: {
      camera: keepOrFirst(previous.camera, lists.videoInputs),
      microphone: keepOrFirst(previous.microphone, lists.audioInputs),
      output: keepOrFirst(previous.output, lists.audioOutputs),
    },
  };
}

/** The camera after `current` in the list, wrapping; null with fewer than two cameras. */
export function nextCamera(cameras: readonly MediaDeviceInfo[], current: string): string | null {
  if (cameras.length < 2) return null;
  const index = cameras.findIndex((camera) => camera.deviceId === current);
  return cameras[(index + 1) % cameras.length].deviceId;
}

export interface DeviceFlags {
  isTouch: boolean;
  isMobile: boolean;
  canSelectOutput: boolean;
}

function deviceFlags(): DeviceFlags {
  const isTouch = typeof window.matchMedia === 'function' && window.matchMedia('(pointer: coarse)').matches;
  return {
    isTouch,
    isMobile: isTouch || isMobileUserAgent(navigator.userAgent),
    canSelectOutput: typeof HTMLMediaElement !== 'undefined' && 'setSinkId' in HTMLMediaElement.prototype,
  };
}

export interface CallDevices {
  lists: DeviceLists;
  selection: DeviceSelection;
  flags: DeviceFlags;
  select(kind: keyof DeviceSelection, deviceId: string): void;
}

export function useCallDevices(localStream: MediaStream | null | undefined): CallDevices {
  const { enumerateMediaDevices, setPreferredAudioInput, setPreferredVideoInput } = useCallSessionManager();
  const [lists, setLists] = useState<DeviceLists>(NO_DEVICES);
  const [selection, setSelection] = useState<DeviceSelection>(NOTHING_SELECTED);
  const [flags] = useState(deviceFlags);
  const selectionRef = useRef(selection);

  const refresh = useCallback(async () => {
    const mediaDevices = navigator.mediaDevices;
    if (!mediaDevices?.enumerateDevices) return;
    try {
      const devices = await mediaDevices.enumerateDevices();
      const arranged = arrangeDevices(devices, selectionRef.current);
      selectionRef.current = arranged.selection;
      setLists(arranged.lists);
      setSelection(arranged.selection);
      setPreferredVideoInput(arranged.selection.camera);
      setPreferredAudioInput(arranged.selection.microphone);
      await enumerateMediaDevices();
    } catch (error) {
      console.warn('Failed to enumerate media devices:', error);
    }
  }, [enumerateMediaDevices, setPreferredAudioInput, setPreferredVideoInput]);

  useEffect(() => {
    void refresh();
  }, [refresh, localStream]);

  useEffect(() => {
    const mediaDevices = navigator.mediaDevices;
    if (!mediaDevices?.addEventListener) return;
    const onChange = () => void refresh();
    mediaDevices.addEventListener('devicechange', onChange);
    return () => mediaDevices.removeEventListener('devicechange', onChange);
  }, [refresh]);

  const select = useCallback((kind: keyof DeviceSelection, deviceId: string) => {
    selectionRef.current = { ...selectionRef.current, [kind]: deviceId };
    setSelection(selectionRef.current);
  }, []);

  return { lists, selection, flags, select };
}
