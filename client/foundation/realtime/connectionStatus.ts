// The connection state of the page's realtime socket, readable anywhere — the
// title bar's badge renders in places where no `SocketProvider` is mounted.
// Only the realtime connection writes it.
import { create } from 'zustand';

export type SocketStatus = 'idle' | 'connecting' | 'connected' | 'reconnecting' | 'disconnected' | 'exhausted';

export interface RealtimeStatus {
  socketStatus: SocketStatus;
  isConnected: boolean;
  reconnectAttempt: number;
}

export const initialRealtimeStatus: RealtimeStatus = { socketStatus: 'idle', isConnected: false, reconnectAttempt: 0 };

export const useRealtimeStatusStore = create<RealtimeStatus>()(() => initialRealtimeStatus);

export function publishRealtimeStatus(status: RealtimeStatus): void {
  useRealtimeStatusStore.setState(status);
}
