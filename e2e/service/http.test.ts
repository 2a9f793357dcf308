import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitFor } from '../support/host';
import { serviceBinary, startService, type ServiceRun } from '../support/service';

interface RawAnswer {
  received: string;
  /** The server ended the connection (rather than falling silent for `idleMs`). */
  closedByServer: boolean;
}

/** Sends raw bytes and collects everything until the server closes or `idleMs` passes after its last byte. */
function rawConversation(port: number, request: string, idleMs = 500): Promise<RawAnswer> {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    let received = '';
    let settled = false;
    const finish = (closedByServer: boolean) => {
      if (settled) {
        return;
      }
      settled = true;
      clearTimeout(timer);
      socket.destroy();
      resolve({ received, closedByServer });
    };
    // A server that says nothing at all is given longer before the answer counts as silence.
    let timer = setTimeout(() => finish(false), 5_000);
    socket.on('data', (chunk) => {
      received += chunk.toString('latin1');
      clearTimeout(timer);
      timer = setTimeout(() => finish(false), idleMs);
    });
    socket.on('end', () => finish(true));
    socket.on('close', () => finish(true));
    socket.on('error', reject);
    socket.write(request);
  });
}

async function rawExchange(port: number, request: string, idleMs = 500): Promise<string> {
  return (await rawConversation(port, request, idleMs)).received;
}

/** The status lines of the responses in `received`, in order. */
function statusLines(received: string): string[] {
  return received.match(/HTTP\/1\.[01] \d{3} [A-Za-z ]+/g) ?? [];
}

describe('zelta-service HTTP core', () => {
  let service: ServiceRun;
  let webRoot: string;

  beforeAll(async () => {
    webRoot = mkdtempSync(join(tmpdir(), 'zelta-web-'));
    mkdirSync(join(webRoot, 'assets'));
    writeFileSync(join(webRoot, 'index.html'), '<!doctype html><title>Zelta</title>');
    writeFileSync(join(webRoot, 'assets', 'app-1234.js'), 'console.log(1)');
    writeFileSync(join(webRoot, '..', 'zelta-outside-secret.txt'), 'secret');
    service = await startService(['--web-root', webRoot, '--allowed-origin', 'https://web.example']);
  });

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
    rmSync(webRoot, { recursive: true, force: true });
    rmSync(join(webRoot, '..', 'zelta-outside-secret.txt'), { force: true });
  });

  it('answers the health paths on the origin', async () => {
    const health = await fetch(`${service.url}/health`);
    expect(health.status).toBe(200);
    expect(await health.json()).toEqual({ status: 'ok' });

    const status = await fetch(`${service.url}/health/status`);
    expect(status.status).toBe(200);
    const document = await status.json();
    expect(document).toMatchObject({ status: 'ok', version: '1.0.4' });
    expect(Number.isInteger(document.uptime)).toBe(true);
    expect(document.uptime).toBeGreaterThanOrEqual(0);
  });

  it.each([
    ['GET', '/api/nothing/here'],
    ['POST', '/api/auth/nowhere'],
    ['GET', '/api'],
  ])('answers %s %s with the 404 envelope, never the page', async (method, path) => {
    const response = await fetch(`${service.url}${path}`, { method, body: method === 'POST' ? '{}' : undefined });
    expect(response.status).toBe(404);
    expect(response.headers.get('content-type')).toBe('application/json');
    expect(await response.json()).toEqual({ success: false, error: 'Not found', message: 'Route not found' });
  });

  it('answers a wrong method on a known path with 405 and Allow', async () => {
    const response = await fetch(`${service.url}/health`, { method: 'DELETE' });
    expect(response.status).toBe(405);
    expect(response.headers.get('allow')).toBe('GET');
    expect(await response.json()).toMatchObject({ success: false, error: 'Method not allowed' });
  });

  it.each(['zelta://app', `http://127.0.0.1:PORT`, 'http://localhost:8787', 'https://web.example'])(
    'allows credentialed requests from %s',
    async (template) => {
      const origin = template.replace('PORT', String(service.port));
      const preflight = await fetch(`${service.url}/api/auth/login`, {
        method: 'OPTIONS',
        headers: {
          Origin: origin,
          'Access-Control-Request-Method': 'POST',
          'Access-Control-Request-Headers': 'content-type,authorization,x-zelta-auth-mode',
        },
      });
      expect(preflight.status).toBe(204);
      expect(preflight.headers.get('access-control-allow-origin')).toBe(origin);
      expect(preflight.headers.get('access-control-allow-credentials')).toBe('true');
      expect(preflight.headers.get('access-control-allow-methods')).toContain('POST');
      expect(preflight.headers.get('access-control-allow-headers')).toContain('x-zelta-auth-mode');

      const actual = await fetch(`${service.url}/health`, { headers: { Origin: origin } });
      expect(actual.headers.get('access-control-allow-origin')).toBe(origin);
      expect(actual.headers.get('access-control-allow-credentials')).toBe('true');
    },
  );

  it('gives other origins no CORS grant', async () => {
    const preflight = await fetch(`${service.url}/api/auth/login`, {
      method: 'OPTIONS',
      headers: { Origin: 'https://evil.example', 'Access-Control-Request-Method': 'POST' },
    });
    expect(preflight.status).toBe(403);
    expect(preflight.headers.get('access-control-allow-origin')).toBeNull();
    const actual = await fetch(`${service.url}/health`, { headers: { Origin: 'https://evil.example' } });
    expect(actual.headers.get('access-control-allow-origin')).toBeNull();
  });

  it.each([
    ['/', 'text/html; charset=utf-8', '<!doctype html><title>Zelta</title>'],
    ['/chats/thread/42', 'text/html; charset=utf-8', '<!doctype html><title>Zelta</title>'],
    ['/settings/profile?tab=1', 'text/html; charset=utf-8', '<!doctype html><title>Zelta</title>'],
    ['/assets/app-1234.js', 'text/javascript; charset=utf-8', 'console.log(1)'],
  ])('serves %s from the web root with the single-page fallback', async (path, type, body) => {
    const response = await fetch(`${service.url}${path}`);
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toBe(type);
    expect(await response.text()).toBe(body);
  });

  it('refuses paths that leave the web root', async () => {
    for (const path of [
      '/../zelta-outside-secret.txt',
      '/assets/%2e%2e/%2e%2e/zelta-outside-secret.txt',
      '/..%2fzelta-outside-secret.txt',
    ]) {
      const answer = await rawExchange(service.port, `GET ${path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
      expect(answer.split('\r\n')[0]).toBe('HTTP/1.1 403 Forbidden');
      expect(answer).not.toContain('secret\n');
      expect(answer).not.toMatch(/\r\n\r\nsecret$/);
    }
  });

  it('serves the release manifest from the data folder only when present', async () => {
    expect((await fetch(`${service.url}/downloads/releases.json`)).status).toBe(404);
    const manifest = { latest: '1.0.5', platforms: { windows: { url: 'https://example/z.exe' } } };
    writeFileSync(join(service.dataDir, 'releases.json'), JSON.stringify(manifest));
    const response = await fetch(`${service.url}/downloads/releases.json`);
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toBe('application/json');
    expect(await response.json()).toEqual(manifest);
  });

  it('keeps a connection alive across requests', async () => {
    const answer = await rawExchange(
      service.port,
      'GET /health HTTP/1.1\r\nHost: x\r\n\r\nGET /health/status HTTP/1.1\r\nHost: x\r\n\r\nGET /api/x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n',
    );
    expect(statusLines(answer)).toEqual(['HTTP/1.1 200 OK', 'HTTP/1.1 200 OK', 'HTTP/1.1 404 Not Found']);
  });

  const head = 'Host: x\r\n';
  const post = (headers: string, body: string) => `POST /api/auth/login HTTP/1.1\r\n${head}${headers}\r\n${body}`;
  it.each([
    ['an HTTP version from the future', `GET /health HTTP/2.0\r\n${head}\r\n`],
    ['an HTTP version that does not exist', `GET /health HTTP/1.2\r\n${head}\r\n`],
    ['a version that is not HTTP', `GET /health HTTX/1.1\r\n${head}\r\n`],
    ['bare LF line endings', 'GET /health HTTP/1.1\nHost: x\n\n'],
    ['one header line ended by a bare LF', `GET /health HTTP/1.1\r\nHost: x\nAccept: */*\r\n\r\n`],
    ['a NUL in a header value', `GET /health HTTP/1.1\r\n${head}X-Note: a\x00b\r\n\r\n`],
    ['a NUL in a header name', `GET /health HTTP/1.1\r\n${head}X-\x00Note: ab\r\n\r\n`],
    ['a control character in a header value', `GET /health HTTP/1.1\r\n${head}X-Note: a\x01b\r\n\r\n`],
    ['a header line without a colon', `GET /health HTTP/1.1\r\n${head}NoColonHere\r\n\r\n`],
    ['a space inside a header name', `GET /health HTTP/1.1\r\n${head}Bad Name: v\r\n\r\n`],
    ['a method that is not a token', `G@T /health HTTP/1.1\r\n${head}\r\n`],
    ['conflicting Content-Length values', post('Content-Length: 2\r\nContent-Length: 3\r\n', '{} ')],
    ['a non-numeric Content-Length', post('Content-Length: two\r\n', '{}')],
    ['a negative Content-Length', post('Content-Length: -2\r\n', '{}')],
    [
      'Content-Length beside chunked',
      post('Content-Length: 2\r\nTransfer-Encoding: chunked\r\n', '2\r\n{}\r\n0\r\n\r\n'),
    ],
    ['a transfer coding other than chunked last', post('Transfer-Encoding: gzip\r\n', '{}')],
    ['a chunk size that is not hexadecimal', post('Transfer-Encoding: chunked\r\n', 'zz\r\n{}\r\n0\r\n\r\n')],
    ['a chunk size beyond 64 bits', post('Transfer-Encoding: chunked\r\n', '1ffffffffffffffff\r\n{}\r\n0\r\n\r\n')],
    ['a chunk longer than its size', post('Transfer-Encoding: chunked\r\n', '1\r\n{}\r\n0\r\n\r\n')],
  ])('answers %s with 400 and closes the connection', async (_name, request) => {
    const answer = await rawConversation(service.port, request);
    const [header, body] = answer.received.split('\r\n\r\n');
    const lines = header.split('\r\n');
    expect(lines[0]).toBe('HTTP/1.1 400 Bad Request');
    expect(lines).toContain('Connection: close');
    expect(lines).toContain('Content-Type: application/json');
    expect(JSON.parse(body)).toEqual({
      success: false,
      error: 'Malformed request',
      message: 'The request is not valid HTTP/1.1',
    });
    expect(answer.closedByServer).toBe(true);
  });

  it('answers a valid request and then a malformed one on the same connection', async () => {
    const answer = await rawConversation(
      service.port,
      `GET /health HTTP/1.1\r\n${head}\r\nGET /health HTTP/1.1\nHost: x\n\n`,
    );
    expect(statusLines(answer.received)).toEqual(['HTTP/1.1 200 OK', 'HTTP/1.1 400 Bad Request']);
    expect(answer.closedByServer).toBe(true);
  });

  // Read whole, this body reaches the handler, which asks for the missing password.
  const login = '{"email":"nobody@example.com","remember":true}';
  const healthy = '{"status":"ok"}';
  const loginRequired = 'Email or username and password are required';
  it.each([
    ['a plain GET', `GET /health HTTP/1.1\r\n${head}\r\n`, ['HTTP/1.1 200 OK'], healthy, false],
    ['an HTTP/1.0 GET, which closes', 'GET /health HTTP/1.0\r\n\r\n', ['HTTP/1.0 200 OK'], healthy, true],
    [
      'a body in two chunks with an extension and a trailer',
      post(
        'Transfer-Encoding: chunked\r\n',
        `14;note=1\r\n${login.slice(0, 20)}\r\n${(login.length - 20).toString(16)}\r\n${login.slice(20)}\r\n0\r\nX-Trailer: t\r\n\r\n`,
      ),
      ['HTTP/1.1 400 Bad Request'],
      loginRequired,
      false,
    ],
    [
      'a repeated, equal Content-Length',
      post(`Content-Length: ${login.length}\r\nContent-Length: ${login.length}\r\n`, login),
      ['HTTP/1.1 400 Bad Request'],
      loginRequired,
      false,
    ],
    [
      'two pipelined requests',
      `GET /health HTTP/1.1\r\n${head}\r\nGET /health HTTP/1.1\r\n${head}\r\n`,
      ['HTTP/1.1 200 OK', 'HTTP/1.1 200 OK'],
      healthy,
      false,
    ],
  ])('still answers %s', async (_name, request, statuses, says, closes) => {
    const answer = await rawConversation(service.port, request);
    expect(statusLines(answer.received)).toEqual(statuses);
    expect(answer.received).toContain(says);
    expect(answer.received).not.toMatch(/Malformed request|Invalid JSON/);
    expect(answer.closedByServer).toBe(closes);
  });

  it('refuses oversized bodies and headers without reading them', async () => {
    const big = await fetch(`${service.url}/api/auth/login`, { method: 'POST', body: 'x'.repeat(2 * 1024 * 1024) });
    expect(big.status).toBe(413);
    expect(await big.json()).toMatchObject({ success: false });

    const header = await rawExchange(
      service.port,
      `GET /health HTTP/1.1\r\nHost: x\r\nX-Big: ${'h'.repeat(20_000)}\r\n\r\n`,
    );
    expect(header.split('\r\n')[0]).toBe('HTTP/1.1 431 Request Header Fields Too Large');
  });

  it('logs one line per request without secrets', async () => {
    await fetch(`${service.url}/api/auth/me?token=query-secret-123`, {
      headers: { Authorization: 'Bearer header-secret-456', Cookie: 'refreshToken=cookie-secret-789' },
    });
    await fetch(`${service.url}/api/auth/login`, { method: 'POST', body: '{"password":"body-secret-000"}' });
    const meLine = /\[\d+\] \[INFO\] 127\.0\.0\.1 GET \/api\/auth\/me 401 /;
    const loginLine = /\[\d+\] \[INFO\] 127\.0\.0\.1 POST \/api\/auth\/login 400 /;
    // A line is written once its answer has gone out, so it may trail the answer.
    const log = await waitFor('both access log lines', () => {
      const output = service.output();
      return meLine.test(output) && loginLine.test(output) ? output : undefined;
    });
    for (const secret of ['query-secret-123', 'header-secret-456', 'cookie-secret-789', 'body-secret-000']) {
      expect(log).not.toContain(secret);
    }
  });
});

describe('zelta-service lifecycle', () => {
  it('stops cleanly on SIGTERM while a client keeps a connection open', async () => {
    const service = await startService();
    const idle = connect(service.port, '127.0.0.1');
    await new Promise((resolve) => idle.once('connect', resolve));
    const closedByServer = new Promise((resolve) => idle.once('close', resolve));
    expect(await service.stop()).toBe(0);
    await closedByServer;
  });

  it('refuses to start on a port that is taken', async () => {
    const first = await startService();
    const second = spawnSync(serviceBinary, ['--listen', `127.0.0.1:${first.port}`, '--data-dir', first.dataDir], {
      encoding: 'utf8',
      timeout: 10_000,
    });
    expect(second.status).toBe(1);
    expect(second.stderr).toMatch(/cannot listen on 127\.0\.0\.1:\d+/);
    expect(await first.stop()).toBe(0);
  });
});
