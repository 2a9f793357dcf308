import { spawn } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { createSocket } from 'node:dgram';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll } from 'vitest';
import { freePort, waitFor } from './host';
import { acceptsConnections } from './service';

/**
 * Lets Chromium gather candidates on a machine whose only network is the loopback one: without it,
 * a browser there finds no network to open its socket to the TURN server on, and gathers nothing.
 */
export const LOOPBACK_PEER_CONNECTION_FLAG = '--allow-loopback-in-peer-connection';

/** How many relay ports a test server may hand out. */
const RELAY_PORT_COUNT = 40;

export interface TurnRun {
  port: number;
  /** The server's TURN addresses over UDP and over TCP, as the service hands them out. */
  urls: string[];
  /** The file holding the shared secret (mode 0600), as the service's --turn-secret-file reads it. */
  secretFile: string;
  /** The flags that make the service sign credentials for this server. */
  serviceArgs: string[];
  /** The first and last port of its relay range. */
  relayPorts: [number, number];
  /** Everything the server has written so far (its own log and its output). */
  log(): string;
  stop(): Promise<void>;
}

/** Whether `port` is free for UDP on 127.0.0.1 too (the server listens on both). */
function udpPortFree(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = createSocket('udp4');
    socket.once('error', () => resolve(false));
    socket.bind(port, '127.0.0.1', () => socket.close(() => resolve(true)));
  });
}

/**
 * Debian's coturn on a free loopback port: TURN REST credentials under a fresh shared secret, no
 * TLS, no admin console, peers on loopback allowed, relay ports in a small range of its own. The
 * secret is only in files of mode 0600 (never on the command line).
 */
export async function startTurn(): Promise<TurnRun> {
  const dir = mkdtempSync(join(tmpdir(), 'zelta-turn-'));
  const secretFile = join(dir, 'secret');
  writeFileSync(secretFile, `${randomBytes(32).toString('hex')}\n`, { mode: 0o600 });
  let port = await freePort();
  while (!(await udpPortFree(port))) port = await freePort();
  // A block of its own below the ephemeral range, so that parallel runs rarely meet; the server
  // skips a port something else holds.
  const relayStart = 20_000 + Math.floor(Math.random() * 250) * RELAY_PORT_COUNT;
  const relayPorts: [number, number] = [relayStart, relayStart + RELAY_PORT_COUNT - 1];
  const configFile = join(dir, 'turnserver.conf');
  const settings = [
    'listening-ip=127.0.0.1',
    'relay-ip=127.0.0.1',
    `listening-port=${port}`,
    `min-port=${relayPorts[0]}`,
    `max-port=${relayPorts[1]}`,
    'realm=zelta',
    'use-auth-secret',
    `static-auth-secret=${readFileSync(secretFile, 'utf8').trim()}`,
    'fingerprint',
    'no-tls',
    'no-dtls',
    'no-cli',
    'allow-loopback-peers',
    'no-multicast-peers',
    'no-software-attribute',
    `userdb=${join(dir, 'turndb')}`,
    `pidfile=${join(dir, 'turnserver.pid')}`,
    'log-file=stdout',
  ];
  writeFileSync(configFile, `${settings.join('\n')}\n`, { mode: 0o600 });
  const logFile = join(dir, 'turnserver.log');
  const logFd = openSync(logFile, 'w', 0o600);
  const child = spawn('turnserver', ['-c', configFile], { stdio: ['ignore', logFd, logFd] });
  closeSync(logFd);
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  // Should the test process end without stopping it, the server goes with it.
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);
  const log = () => readFileSync(logFile, 'utf8');
  await waitFor(`turnserver on port ${port}`, async () => {
    if (child.exitCode !== null) throw new Error(`turnserver exited with ${child.exitCode}: ${log()}`);
    return acceptsConnections(port);
  });
  const urls = [`turn:127.0.0.1:${port}?transport=udp`, `turn:127.0.0.1:${port}?transport=tcp`];
  return {
    port,
    urls,
    secretFile,
    serviceArgs: [...urls.flatMap((url) => ['--turn-url', url]), '--turn-secret-file', secretFile],
    relayPorts,
    log,
    stop: async () => {
      process.off('exit', killOnExit);
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * One server for every suite of the calling test file. Call it at the file's top level (it
 * registers the hook that stops the server after the file's last test); the answer starts the
 * server on first use and gives the same one after. Vitest runs each file in a module scope of
 * its own, so files do not share one.
 */
export function useTurnServer(): () => Promise<TurnRun> {
  let started: Promise<TurnRun> | undefined;
  afterAll(async () => {
    const run = await started?.catch(() => undefined);
    started = undefined;
    await run?.stop();
  });
  return () => (started ??= startTurn());
}

/** Time-limited credentials in the TURN REST scheme, signed with the server's secret. */
export function turnCredentials(turn: TurnRun, userId: string, lifetimeSeconds = 3600) {
  const username = `${Math.floor(Date.now() / 1000) + lifetimeSeconds}:${userId}`;
  const secret = readFileSync(turn.secretFile, 'utf8').trim();
  return { username, credential: createHmac('sha1', secret).update(username).digest('base64') };
}

export interface RelayProbe {
  /** Whether both test clients got a relay allocation and their packets came back through it. */
  relayed: boolean;
  output: string;
}

/**
 * coturn's own test client: two clients allocate relays on the server with the given credentials
 * and send each other packets through them (over TCP to the server when `tcp`). Takes a few
 * seconds when it relays (the client paces its packets), moments when it is refused.
 */
export function probeRelay(
  turn: Pick<TurnRun, 'port'>,
  credentials: { username: string; credential: string },
  tcp = false,
): Promise<RelayProbe> {
  const messages = 2;
  const args = [
    ...(tcp ? ['-t'] : []),
    '-y',
    '-c',
    '-n',
    String(messages),
    '-p',
    String(turn.port),
    '-u',
    credentials.username,
    '-w',
    credentials.credential,
    '127.0.0.1',
  ];
  return new Promise((resolve, reject) => {
    const child = spawn('turnutils_uclient', args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
    child.stderr.on('data', (chunk: Buffer) => (output += chunk.toString()));
    const timer = setTimeout(() => child.kill('SIGKILL'), 30_000);
    child.once('error', reject);
    child.once('exit', (code) => {
      clearTimeout(timer);
      // The closing summary counts what both clients received through their relays.
      const received = /start_mclient: tot_send_msgs=\d+, tot_recv_msgs=(\d+)/.exec(output);
      resolve({
        relayed: code === 0 && !/ERROR/.test(output) && received !== null && Number(received[1]) >= 2 * messages,
        output,
      });
    });
  });
}

export interface CandidateSeen {
  type: string;
  protocol: string;
  relayProtocol?: string;
  address: string;
  port: number;
}

export interface RelayOutcome {
  connected: boolean;
  state: string;
  /** The candidates the offering side gathered. */
  gathered: string[];
  /** The selected candidate pair, seen from the offering side. */
  local?: CandidateSeen;
  remote?: CandidateSeen;
  /** The answer to a message sent across, if one came. */
  echoed?: string;
}

interface RelayProbeInput {
  iceServer: { urls: string; username: string; credential: string };
  waitMs: number;
}

// Runs in the page: two peer connections with the one ICE server, relay
// candidates only, a data channel across and an echo back.
async function connectThroughRelayInPage({ iceServer, waitMs }: RelayProbeInput): Promise<RelayOutcome> {
  const config: RTCConfiguration = { iceServers: [iceServer], iceTransportPolicy: 'relay' };
  const a = new RTCPeerConnection(config);
  const b = new RTCPeerConnection(config);
  const gathered: string[] = [];
  a.onicecandidate = (event) => {
    if (event.candidate) {
      gathered.push(event.candidate.candidate);
      void b.addIceCandidate(event.candidate);
    }
  };
  b.onicecandidate = (event) => {
    if (event.candidate) void a.addIceCandidate(event.candidate);
  };
  const channel = a.createDataChannel('probe');
  b.ondatachannel = (event) => {
    event.channel.onmessage = (message) => event.channel.send(`echo:${String(message.data)}`);
  };
  const echoed = new Promise<string | undefined>((resolve) => {
    channel.onopen = () => channel.send('ping');
    channel.onmessage = (message) => resolve(String(message.data));
    setTimeout(() => resolve(undefined), waitMs);
  });
  await a.setLocalDescription(await a.createOffer());
  await b.setRemoteDescription(a.localDescription!);
  await b.setLocalDescription(await b.createAnswer());
  await a.setRemoteDescription(b.localDescription!);
  const reply = await echoed;
  const outcome: RelayOutcome = {
    connected: a.connectionState === 'connected',
    state: a.connectionState,
    gathered,
    echoed: reply,
  };
  const stats = await a.getStats();
  const see = (id: string): CandidateSeen => {
    const c = stats.get(id);
    return {
      type: c.candidateType,
      protocol: c.protocol,
      relayProtocol: c.relayProtocol,
      address: c.address,
      port: c.port,
    };
  };
  stats.forEach((report) => {
    if (report.type === 'transport' && report.selectedCandidatePairId) {
      const pair = stats.get(report.selectedCandidatePairId);
      outcome.local = see(pair.localCandidateId);
      outcome.remote = see(pair.remoteCandidateId);
    }
  });
  a.close();
  b.close();
  return outcome;
}

/**
 * A page expression (for Playwright or the DevTools protocol) that connects two peer connections
 * of the page through `iceServer` alone, sends a message across, and answers how they met (a
 * RelayOutcome); it gives up on the message after `waitMs`.
 */
export function relayProbeExpression(iceServer: RelayProbeInput['iceServer'], waitMs = 10_000): string {
  return `(${connectThroughRelayInPage.toString()})(${JSON.stringify({ iceServer, waitMs })})`;
}
