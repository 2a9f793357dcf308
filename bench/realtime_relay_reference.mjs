// The reference relay: the same work as the service's realtime gateway, written
// with the `socket.io` npm server (its defaults, one Node.js process).
//   node realtime_relay_reference.mjs PORT
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

const root = resolve(new URL('.', import.meta.url).pathname, '..');
const require = createRequire(join(root, 'e2e', 'package.json'));
const { Server } = require('socket.io');

const port = Number(process.argv[2]);
const httpServer = createServer();
const io = new Server(httpServer);
io.on('connection', (socket) => {
  const from = socket.handshake.auth?.token;
  if (typeof from !== 'string') {
    socket.disconnect(true);
    return;
  }
  socket.join(`user:${from}`);
  socket.on('call:ice-candidate', (message) => {
    if (message && typeof message.toUserId === 'string' && message.toUserId !== '') {
      io.to(`user:${message.toUserId}`).emit('call:ice-candidate', { ...message, fromUserId: from });
    }
  });
});
httpServer.listen(port, '127.0.0.1', () => console.log(`ready ${httpServer.address().port}`));
process.on('SIGTERM', () => io.close(() => process.exit(0)));
