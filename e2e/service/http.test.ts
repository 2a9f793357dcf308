import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitFor } from '../support/host';
import { serviceBinary, startService, type ServiceRun } from '../support/service';

/** Sends raw bytes and collects everything until the server closes or `idleMs` passes. */
function rawExchange(port: number, request: string, idleMs = 500): Promise<string> {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    let received = '';
    let timer: NodeJS.Timeout | undefined;
    const finish = () => {
      clearTimeout(timer);
      socket.destroy();
      resolve(received);
    };
    socket.on('data', (chunk) => {
      received += chunk.toString();
      clearTimeout(timer);
      timer = setTimeout(finish, idleMs);
    });
    socket.on('close', finish);
    socket.on('error', reject);
    socket.write(request);
  });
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
    const statusLines = answer.match(/HTTP\/1\.1 \d{3} [A-Za-z ]+/g);
    expect(statusLines).toEqual(['HTTP/1.1 200 OK', 'HTTP/1.1 200 OK', 'HTTP/1.1 404 Not Found']);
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
