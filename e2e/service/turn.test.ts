// The service's TURN credentials checked by the real TURN server (Debian's
// coturn) rather than by recomputing them: coturn's own test client allocates
// relays with what the service hands a signed-in user, and is refused with
// anything else.
import { readFileSync, statSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { api, registerUser, startService, type ServiceRun, type TestUser } from '../support/service';
import { probeRelay, turnCredentials, useTurnServer, type TurnRun } from '../support/turn';

const turnServer = useTurnServer();

describe('TURN credentials against the real TURN server', () => {
  let turn: TurnRun;
  let service: ServiceRun;
  let user: TestUser;

  beforeAll(async () => {
    turn = await turnServer();
    service = await startService(['--quiet', ...turn.serviceArgs]);
    user = await registerUser(service, 'caller');
  });

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  async function issued(): Promise<{ urls: string[]; username: string; credential: string }> {
    const answer = await api(service, '/auth/turn-credentials', { token: user.token });
    expect(answer.status).toBe(200);
    return answer.json.data;
  }

  it('hands a signed-in user the server addresses and a user name of its own', async () => {
    const { urls, username } = await issued();
    expect(urls).toEqual(turn.urls);
    expect(username).toMatch(new RegExp(`^\\d+:${user.id}$`));
    expect((await api(service, '/auth/turn-credentials')).status).toBe(401);
  });

  it('allocates relays over UDP and TCP with the credentials the service issued', async () => {
    const credentials = await issued();
    const [udp, tcp] = await Promise.all([probeRelay(turn, credentials), probeRelay(turn, credentials, true)]);
    expect(udp.relayed, `UDP: ${udp.output}`).toBe(true);
    expect(tcp.relayed, `TCP: ${tcp.output}`).toBe(true);
  });

  it('is refused with an altered password, an altered user name or an expired one', async () => {
    const { username, credential } = await issued();
    const altered = `${credential[0] === 'A' ? 'B' : 'A'}${credential.slice(1)}`;
    const [expiry, userId] = username.split(':');
    const refusals = [
      { username, credential: altered },
      { username: `${expiry}:someone-else`, credential },
      { username: `${Number(expiry) + 1}:${userId}`, credential },
      // Signed with the right secret, but past its expiry.
      turnCredentials(turn, userId, -60),
    ];
    const probes = await Promise.all(refusals.map((attempt) => probeRelay(turn, attempt)));
    probes.forEach((probe, i) => {
      expect(probe.relayed, `${refusals[i].username}: ${probe.output}`).toBe(false);
      expect(probe.output).toMatch(/Cannot complete Allocation/);
    });
  });

  it('keeps the shared secret to files only the owner reads, and out of the log', async () => {
    expect(statSync(turn.secretFile).mode & 0o777).toBe(0o600);
    const secret = readFileSync(turn.secretFile, 'utf8').trim();
    expect(secret).toMatch(/^[0-9a-f]{64}$/);
    expect(turn.log()).toContain('SQLite DB connection success');
    expect(turn.log()).not.toContain(secret);
    expect(service.output()).not.toContain(secret);
  });
});
