// A browser's peer connections relayed by the local TURN server (Debian's
// coturn): two connections in one Chromium page, the TURN server their only
// ICE server and relay candidates the only ones allowed, must connect through
// it. On a machine whose only network is the loopback one, Chromium gathers
// nothing without --allow-loopback-in-peer-connection; the suite passes it so
// that it proves the same everywhere.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  LOOPBACK_PEER_CONNECTION_FLAG,
  relayProbeExpression,
  turnCredentials,
  useTurnServer,
  type RelayOutcome,
  type TurnRun,
} from '../support/turn';
import { launchChromium } from '../support/web';

const turnServer = useTurnServer();

/** Connects two peer connections of the page through `server` alone (see relayProbeExpression). */
function connectThroughRelay(
  page: Page,
  server: { urls: string; username: string; credential: string },
  waitMs?: number,
): Promise<RelayOutcome> {
  return page.evaluate(relayProbeExpression(server, waitMs)) as Promise<RelayOutcome>;
}

describe('peer connections relayed by the local TURN server', () => {
  let turn: TurnRun;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    turn = await turnServer();
    browser = await launchChromium({ extraArgs: [LOOPBACK_PEER_CONNECTION_FLAG] });
    page = await browser.newPage();
  });

  afterAll(async () => {
    await browser?.close();
  });

  const inRelayRange = (port: number | undefined) =>
    port !== undefined && port >= turn.relayPorts[0] && port <= turn.relayPorts[1];

  for (const transport of ['udp', 'tcp'] as const) {
    it(`connects through relay candidates, reaching the server over ${transport.toUpperCase()}`, async () => {
      const url = turn.urls.find((candidate) => candidate.endsWith(`transport=${transport}`))!;
      const outcome = await connectThroughRelay(page, { urls: url, ...turnCredentials(turn, 'browser') });
      expect(outcome, JSON.stringify(outcome)).toMatchObject({
        connected: true,
        echoed: 'echo:ping',
        local: { type: 'relay', relayProtocol: transport, address: '127.0.0.1' },
        remote: { type: 'relay', address: '127.0.0.1' },
      });
      // Both ends of the pair are ports the server relays on.
      expect(inRelayRange(outcome.local?.port) && inRelayRange(outcome.remote?.port), JSON.stringify(outcome)).toBe(
        true,
      );
    });
  }

  it('gets no relay from the server with a wrong password, and so does not connect', async () => {
    const { username, credential } = turnCredentials(turn, 'browser');
    const outcome = await connectThroughRelay(
      page,
      { urls: turn.urls[0], username, credential: `x${credential}` },
      3_000,
    );
    expect(outcome.gathered).toEqual([]);
    expect(outcome.connected).toBe(false);
    expect(outcome.echoed).toBeUndefined();
  });
});
