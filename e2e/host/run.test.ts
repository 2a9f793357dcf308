// `./zelta run` owns the service and the app it starts: however the app or
// the script ends, both are gone when the script has exited and the service's
// port is free again.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync, readlinkSync } from 'node:fs';
import { basename, join } from 'node:path';
import { freePort, hostEnvironment, makeUserFolders, repoRoot, waitFor } from '../support/host';
import { acceptsConnections } from '../support/service';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

let display: VirtualDisplay;

beforeAll(async () => {
  display = await startVirtualDisplay();
});

afterAll(async () => {
  await display?.stop();
});

interface ScriptRun {
  script: ChildProcess;
  servicePort: number;
  servicePid: number;
  hostPid: number;
  exited: Promise<void>;
  output(): string;
}

/** Children of a process, by the file name of the program they run. */
function childrenByProgram(pid: number): Map<string, number> {
  const found = new Map<string, number>();
  const list = `/proc/${pid}/task/${pid}/children`;
  if (!existsSync(list)) {
    return found;
  }
  for (const child of readFileSync(list, 'utf8').split(' ').filter(Boolean).map(Number)) {
    try {
      found.set(basename(readlinkSync(`/proc/${child}/exe`)), child);
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

/** Running, not merely a zombie waiting to be reaped. */
function isRunning(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

/** `./zelta run` with what is already built, on free ports and fresh folders. */
async function startZeltaRun(): Promise<ScriptRun> {
  const folders = makeUserFolders();
  const servicePort = await freePort();
  const env: NodeJS.ProcessEnv = {
    ...hostEnvironment(display, folders, await freePort()),
    // What `./zelta test` has built, or another build (ZELTA_RUN_BUILT=build-x).
    ZELTA_RUN_BUILT: process.env.ZELTA_RUN_BUILT ?? join(repoRoot, 'build'),
    ZELTA_RUN_PORT: String(servicePort),
    ZELTA_RUN_DATA: join(folders.root, 'service-data'),
  };
  // A process group of its own, as a terminal gives the command it runs.
  const script = spawn(join(repoRoot, 'zelta'), ['run'], { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  script.stdout!.on('data', (chunk: Buffer) => (output += chunk.toString()));
  script.stderr!.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const exited = new Promise<void>((resolve) => script.once('exit', () => resolve()));
  const pids = await waitFor(
    'the service and the app',
    async () => {
      if (script.exitCode !== null) {
        throw new Error(`./zelta run exited with ${script.exitCode}: ${output}`);
      }
      const children = childrenByProgram(script.pid!);
      const service = children.get('zelta-service');
      const host = children.get('zelta-messenger');
      return service && host && (await acceptsConnections(servicePort)) ? { service, host } : undefined;
    },
    30_000,
  );
  return { script, servicePort, servicePid: pids.service, hostPid: pids.host, exited, output: () => output };
}

const endings: { how: string; end(run: ScriptRun): void }[] = [
  { how: 'the app crashes', end: (run) => process.kill(run.hostPid, 'SIGKILL') },
  { how: 'the app is terminated', end: (run) => process.kill(run.hostPid, 'SIGTERM') },
  { how: 'Ctrl+C is pressed in its terminal', end: (run) => process.kill(-run.script.pid!, 'SIGINT') },
  { how: './zelta run gets SIGTERM', end: (run) => run.script.kill('SIGTERM') },
];

it.each(endings)('stops the service and the app when $how', async ({ end }) => {
  const run = await startZeltaRun();
  try {
    end(run);
    await run.exited;
    expect({ service: isRunning(run.servicePid), app: isRunning(run.hostPid) }, run.output()).toEqual({
      service: false,
      app: false,
    });
    expect(await acceptsConnections(run.servicePort)).toBe(false);
  } finally {
    for (const pid of [run.hostPid, run.servicePid]) {
      if (isRunning(pid)) {
        process.kill(pid, 'SIGKILL');
      }
    }
  }
});
