import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort, repoRoot, waitFor } from './host';
import { acceptsConnections } from './service';

export interface ProxyRun {
  url: string;
  stop(): Promise<void>;
}

/**
 * HAProxy on a free loopback port in front of the instances listening on `ports`, configured
 * from the same template as `./zelta cluster`.
 */
export async function startHaproxy(ports: number[]): Promise<ProxyRun> {
  const port = await freePort();
  const server = (i: number, instancePort: number) =>
    `  server i${i + 1} 127.0.0.1:${instancePort} check inter 1s fall 2 rise 2`;
  const config = readFileSync(join(repoRoot, 'service', 'deploy', 'haproxy.cfg.template'), 'utf8')
    .split('\n')
    .filter((line) => !line.startsWith('#'))
    .join('\n')
    .replaceAll('@PORT@', String(port))
    .replace('@SERVERS@', ports.map((p, i) => `${server(i, p)} cookie i${i + 1}`).join('\n'))
    .replace('@WEBSOCKET_SERVERS@', ports.map((p, i) => server(i, p)).join('\n'));
  const dir = mkdtempSync(join(tmpdir(), 'zelta-haproxy-'));
  writeFileSync(join(dir, 'haproxy.cfg'), config);
  const child: ChildProcess = spawn('haproxy', ['-db', '-f', join(dir, 'haproxy.cfg')], { stdio: 'ignore' });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  await waitFor(`haproxy on port ${port}`, () => acceptsConnections(port));
  return {
    url: `http://127.0.0.1:${port}`,
    stop: async () => {
      child.kill('SIGKILL');
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
