// The reference relay: the same work as realtime_relay_server.cpp, written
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
  const from = socket.handshake.auth?.userId;
  if (typeof from !== 'string') {
    socket.disconnect(true);
    return;
  }
  socket.join(`user:${from}`);
  socket.on('relay', (message) => {
    if (message && typeof message.toUserId === 'string') {
      io.to(`user:${message.toUserId}`).emit('relay', { ...message, fromUserId: from });
    }
  });
});
httpServer.listen(port, '127.0.0.1', () => console.log(`ready ${httpServer.address().port}`));
process.on('SIGTERM', () => io.close(() => process.exit(0)));
