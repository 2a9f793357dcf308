import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitFor } from '../support/host';
import {
  between,
  connectSendingClients,
  expectComplete,
  fetchHistory,
  groupWithAnchor,
  sleep,
} from '../support/sendingClients';
import { registerUser, startService, type ServiceRun, type TestUser } from '../support/service';

const CLIENTS = 8;
const KILLS = 3;

function integrityCheck(dataDir: string): string {
  return execFileSync('sqlite3', [join(dataDir, 'zelta.db'), 'PRAGMA integrity_check;'], { encoding: 'utf8' }).trim();
}

describe('the service killed while clients send', () => {
  let service: ServiceRun;
  let users: TestUser[];
  let chatId: string;
  let anchorId: string;

  beforeAll(async () => {
    service = await startService(['--quiet']);
    users = await Promise.all(Array.from({ length: CLIENTS }, (_, index) => registerUser(service, `sender${index}`)));
    ({ chatId, anchorId } = await groupWithAnchor(service, users, 'Crash test'));
  });

  afterAll(async () => {
    await service?.stop();
  });

  it('loses no acknowledged message, stores none twice and keeps the database sound', async () => {
    const { clients, everyoneAcknowledged } = await connectSendingClients(users, service.url, chatId, anchorId);
    clients.forEach((client) => client.start());

    for (let kill = 1; kill <= KILLS; kill++) {
      const progress = clients.map((client) => client.acknowledged.length);
      await waitFor(`every client sending before kill ${kill}`, () =>
        clients.every((client, i) => client.acknowledged.length >= progress[i] + 2),
      );
      await sleep(between(0, 400));

      const exited = new Promise((resolve) => service.child.once('exit', resolve));
      service.child.kill('SIGKILL');
      await exited;
      const acknowledgedBeforeKill = everyoneAcknowledged();
      expect(integrityCheck(service.dataDir), `after kill ${kill}`).toBe('ok');

      await sleep(between(0, 300)); // the clients retry against a closed port meanwhile
      service = await service.restart();
      await waitFor(
        `every socket reconnected by itself after kill ${kill}`,
        () => clients.every((client) => client.connects === kill + 1),
        20_000,
      );
      expectComplete(
        await fetchHistory(service.url, users[0], chatId, anchorId),
        acknowledgedBeforeKill,
        `after restart ${kill}`,
      );
    }

    await Promise.all(clients.map((client) => client.stop()));
    const acknowledged = everyoneAcknowledged();
    const history = await fetchHistory(service.url, users[0], chatId, anchorId);
    expectComplete(history, acknowledged, 'at the end');
    // Every send ended acknowledged, so nothing else was stored.
    expect(history).toHaveLength(acknowledged.length);

    // Each reconnection's history held everything acknowledged before it.
    await waitFor('the reconciliations after the last reconnection', () =>
      clients.every((client) => client.reconciliations.length >= 1),
    );
    for (const [index, client] of clients.entries()) {
      for (const [n, { expected, history: seen }] of client.reconciliations.entries()) {
        expectComplete(seen, expected, `client ${index}, reconciliation ${n + 1}`);
      }
    }
    expect(integrityCheck(service.dataDir)).toBe('ok');
  }, 90_000);
});
