import { describe, expect, it } from 'vitest';
import english from '../../locales/en/public-files.json';
import { nodeReadiness, type NodeReadinessInput } from './nodeReadiness';

// The English text of a key, so that a wrong branch and a wrong text both show.
function text(key: string): string {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], english);
  if (typeof value !== 'string') throw new Error(`no English text for ${key}`);
  return value;
}

const allGood: NodeReadinessInput = {
  desktop: true,
  serviceOnline: true,
  socketConnected: true,
  cacheAvailable: true,
  deltaSync: true,
  mode: 'archive',
};

function describeReadiness(input: Partial<NodeReadinessInput>) {
  const readiness = nodeReadiness({ ...allGood, ...input });
  const item = (id: string) => {
    const found = readiness.items.find((entry) => entry.id === id);
    if (!found) throw new Error(`no item ${id}`);
    return { status: found.status, summary: text(found.summaryKey) };
  };
  return {
    status: readiness.status,
    title: text(readiness.titleKey),
    recovery: item('client-recovery'),
    archive: item('archive-helper'),
    publicMode: item('public-mode'),
    hints: readiness.hintKeys.map(text),
  };
}

const HINT = {
  backend: 'Bring the backend health checks back to online before testing repair sessions.',
  socket: 'Reconnect realtime transport so clients can exchange chat-history relay events.',
  cache: 'Use a build/runtime with IndexedDB chat cache enabled if this client should seed recovery.',
  desktop: 'Use the desktop client for Archive helper testing; web/mobile currently act as recovery clients.',
  mode: 'Enable Archive or Repair mode in Settings before expecting desktop archive retention to increase.',
};

describe('nodeReadiness', () => {
  it.each<[string, Partial<NodeReadinessInput>, string, string[]]>([
    ['desktop with everything and a mode on', {}, 'Zelta-NODE MVP ready', []],
    ['advanced mode counts as on', { mode: 'advanced' }, 'Zelta-NODE MVP ready', []],
    ['desktop, all online, mode disabled', { mode: 'disabled' }, 'Zelta-NODE MVP partially ready', [HINT.mode]],
    ['web with archive mode', { desktop: false }, 'Zelta-NODE MVP partially ready', [HINT.desktop]],
    [
      'web, disabled, offline: every failing hint in order',
      { desktop: false, mode: 'disabled', serviceOnline: false, socketConnected: false, cacheAvailable: false },
      'Zelta-NODE MVP blocked',
      [HINT.backend, HINT.socket, HINT.cache, HINT.desktop, HINT.mode],
    ],
    ['delta sync off blocks, with no hint of its own', { deltaSync: false }, 'Zelta-NODE MVP blocked', []],
  ])('%s', (_name, input, title, hints) => {
    const readiness = describeReadiness(input);
    expect(readiness.title).toBe(title);
    expect(readiness.hints).toEqual(hints);
    expect(readiness.publicMode).toEqual({
      status: 'limited',
      summary: 'Public reachable node mode, inbound checks and DDNS diagnostics stay outside the MVP.',
    });
  });

  it.each<[string, Partial<NodeReadinessInput>, string]>([
    [
      'service offline first',
      { serviceOnline: false, socketConnected: false, cacheAvailable: false },
      'Backend health is offline, so repair sessions cannot be orchestrated.',
    ],
    [
      'then the socket',
      { socketConnected: false, cacheAvailable: false },
      'Realtime socket is disconnected, so repair requests cannot be relayed.',
    ],
    [
      'then the cache',
      { cacheAvailable: false, deltaSync: false },
      'Local chat cache is unavailable, so this client cannot act as a reliable repair source.',
    ],
    ['else the build', { deltaSync: false }, 'This build has repair prerequisites disabled.'],
  ])('client recovery names the first failing prerequisite: %s', (_name, input, summary) => {
    const readiness = describeReadiness(input);
    expect(readiness.status).toBe('blocked');
    expect(readiness.recovery).toEqual({ status: 'blocked', summary });
  });

  it.each<[string, Partial<NodeReadinessInput>, string, string]>([
    ['ready', {}, 'ready', 'Desktop runtime and local cache are available for Archive/Repair helper MVP mode.'],
    ['web with archive mode', { desktop: false }, 'blocked', 'Archive helper mode is desktop-only in the MVP.'],
    [
      'off desktop before anything else',
      { desktop: false, mode: 'disabled', serviceOnline: false },
      'blocked',
      'Archive helper mode is desktop-only in the MVP.',
    ],
    [
      'desktop with the mode off',
      { mode: 'disabled' },
      'blocked',
      'Enable Archive, Repair or Advanced mode in settings to keep extended local history on desktop.',
    ],
    [
      'desktop, mode on, socket down',
      { socketConnected: false },
      'blocked',
      'Archive helper depends on the same recovery prerequisites as client repair.',
    ],
  ])('archive helper: %s', (_name, input, status, summary) => {
    expect(describeReadiness(input).archive).toEqual({ status, summary });
  });

  it('client recovery is ready whatever the runtime and mode', () => {
    expect(describeReadiness({ desktop: false, mode: 'disabled' }).recovery).toEqual({
      status: 'ready',
      summary: 'Recent-history repair can request missing messages through the current signaling path.',
    });
  });
});
