import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { freePort, waitFor } from './host';
import { acceptsConnections } from './service';

export interface RedisRun {
  port: number;
  url: string;
  /** Runs one command through redis-cli and gives its answer as text. */
  command(...args: string[]): string;
  stop(): Promise<void>;
  /** Starts it again on the same port, empty, after stop(). */
  restart(): Promise<void>;
}

/** A private redis-server on a free loopback port, nothing saved to disk. */
export async function startRedis(): Promise<RedisRun> {
  const port = await freePort();
  let child!: ChildProcess;
  let exited!: Promise<void>;
  const launch = async () => {
    child = spawn(
      'redis-server',
      ['--port', String(port), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no', '--loglevel', 'warning'],
      { stdio: 'ignore' },
    );
    exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
    await waitFor(`redis-server on port ${port}`, () => acceptsConnections(port));
  };
  await launch();
  return {
    port,
    url: `redis://127.0.0.1:${port}`,
    command: (...args) => {
      const run = spawnSync('redis-cli', ['-h', '127.0.0.1', '-p', String(port), ...args], { encoding: 'utf8' });
      if (run.status !== 0) throw new Error(`redis-cli ${args.join(' ')}: ${run.stderr}`);
      return run.stdout.trim();
    },
    stop: async () => {
      child.kill('SIGKILL');
      await exited;
    },
    restart: launch,
  };
}
