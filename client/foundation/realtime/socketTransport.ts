// The one place the client opens a Socket.IO connection. The realtime
// connection of the messaging subsystem owns what it opens here.
import { io, type ManagerOptions, type Socket, type SocketOptions } from 'socket.io-client';

export type RealtimeTransportOptions = Partial<ManagerOptions & SocketOptions>;

/** Opens a Socket.IO connection to `url` (the realtime origin) with `options`. */
export function openRealtimeSocket(url: string, options: RealtimeTransportOptions): Socket {
  return io(url, options);
}
