// Tells the service where the view stands: "call:join" while it holds a call,
// "call:leave" when it lets go, and "call:health" every 4 s while the user is
// in the call.
import { useEffect, useRef } from 'react';
import { CALL_CLIENT_EVENTS } from '../callEvents';
import { useCallStore } from '../store/callStore';

export const HEALTH_INTERVAL_MS = 4000;

interface PresenceSocket {
  emit(event: string, ...args: unknown[]): unknown;
}

export interface CallPresenceInput {
  socket: PresenceSocket | null;
  isConnected: boolean;
  callId: string | null;
  selfInCall: boolean;
  /** The live peer connection, read at each report. */
  peerConnection: () => RTCPeerConnection | null;
}

export function healthReport(callId: string, pc: RTCPeerConnection | null): Record<string, unknown> {
  const report: Record<string, unknown> = { callId, stage: useCallStore.getState().state };
  if (pc) {
    report.connectionState = pc.connectionState;
    report.iceConnectionState = pc.iceConnectionState;
  }
  return report;
}

export function useCallPresence({ socket, isConnected, callId, selfInCall, peerConnection }: CallPresenceInput): void {
  // Read at each report: a new reader must not restart the 4 s rhythm.
  const readPeerConnection = useRef(peerConnection);
  readPeerConnection.current = peerConnection;

  useEffect(() => {
    if (!socket || !callId) return;
    socket.emit(CALL_CLIENT_EVENTS.join, { callId });
    return () => {
      socket.emit(CALL_CLIENT_EVENTS.leave, { callId });
    };
  }, [socket, callId]);

  useEffect(() => {
    if (!socket || !isConnected || !callId || !selfInCall) return;
    const report = () => socket.emit(CALL_CLIENT_EVENTS.health, healthReport(callId, readPeerConnection.current()));
    report();
    const timer = setInterval(report, HEALTH_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [socket, isConnected, callId, selfInCall]);
}
