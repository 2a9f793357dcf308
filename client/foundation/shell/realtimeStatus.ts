import type { SocketStatus } from '../chrome';

// The realtime connection is not part of the client yet, so the connection
// badge is told it is disconnected with no reconnect attempt. Replace these
// with the socket provider's status and attempt count once it lands.
export const SOCKET_STATUS_UNTIL_REALTIME: SocketStatus = 'disconnected';
export const RECONNECT_ATTEMPT_UNTIL_REALTIME = 0;
