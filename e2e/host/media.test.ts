// Calls in the real desktop host: the page gets the microphone and the camera
// without a browser prompt (the host answers the permission request itself),
// refuses what calls do not use, and plays sound before the user has clicked
// anything (a ring must be heard). Chromium gets fake capture devices but no
// fake permission answers (--use-fake-ui-for-media-stream), so every grant
// here is the host's. Its peer connections reach each other through the
// local TURN server (Debian's coturn) alone.
import type CDP from 'chrome-remote-interface';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { evaluate, invoke, isMainPage, launchHost, waitFor, type HostRun } from '../support/host';
import {
  LOOPBACK_PEER_CONNECTION_FLAG,
  relayProbeExpression,
  turnCredentials,
  useTurnServer,
  type RelayOutcome,
} from '../support/turn';
import { startVirtualDisplay, type VirtualDisplay } from '../support/xvfb';

const turnServer = useTurnServer();

/** Asks for the microphone and the camera together; answers the tracks' kinds and states, sorted. */
const CAPTURE_BOTH = `navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then((stream) => {
  const tracks = stream.getTracks().map((t) => ({ kind: t.kind, state: t.readyState }));
  stream.getTracks().forEach((t) => t.stop());
  return tracks.sort((a, b) => a.kind.localeCompare(b.kind));
})`;
const BOTH_TRACKS = [
  { kind: 'audio', state: 'live' },
  { kind: 'video', state: 'live' },
];

/**
 * Starts an AudioContext and plays an <audio> element (a quarter second of silence as a WAV file:
 * 8 kHz, 8 bits, mono) without any user gesture; answers the context's state, the element's
 * play() outcome and whether the page has seen a gesture.
 */
const PLAY_WITHOUT_CLICK = `(async () => {
  const context = new AudioContext();
  const deadline = Date.now() + 3000;
  while (context.state !== 'running' && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
  }
  const state = context.state;
  await context.close();
  const samples = 2000;
  const wav = new DataView(new ArrayBuffer(44 + samples));
  const text = (offset, value) => [...value].forEach((c, i) => wav.setUint8(offset + i, c.charCodeAt(0)));
  text(0, 'RIFF'); wav.setUint32(4, 36 + samples, true); text(8, 'WAVE');
  text(12, 'fmt '); wav.setUint32(16, 16, true); wav.setUint16(20, 1, true); wav.setUint16(22, 1, true);
  wav.setUint32(24, 8000, true); wav.setUint32(28, 8000, true); wav.setUint16(32, 1, true); wav.setUint16(34, 8, true);
  text(36, 'data'); wav.setUint32(40, samples, true);
  for (let i = 0; i < samples; i++) wav.setUint8(44 + i, 128);
  const audio = new Audio(URL.createObjectURL(new Blob([wav.buffer], { type: 'audio/wav' })));
  const element = await audio.play().then(() => 'played', (error) => error.name);
  audio.pause();
  return { context: state, element, activated: navigator.userActivation.hasBeenActive };
})()`;
const PLAYED = { context: 'running', element: 'played', activated: false };

let display: VirtualDisplay;
let host: HostRun;
let main: CDP.Client;
let outputBefore = 0;

beforeAll(async () => {
  display = await startVirtualDisplay();
  host = await launchHost(display, undefined, undefined, {
    chromiumFlags: ['--use-fake-device-for-media-stream', LOOPBACK_PEER_CONNECTION_FLAG],
  });
  main = await host.page(isMainPage);
  await waitFor('the bridge', () => evaluate<boolean>(main, 'typeof window.__ZELTA_HOST__ === "object"'));
  outputBefore = host.output().length;
});

afterAll(async () => {
  await main?.close().catch(() => undefined);
  await host?.stop();
  await display?.stop();
});

describe('media in the main window', () => {
  it('has had no user gesture, so what follows does not lean on one', async () => {
    expect(await evaluate(main, 'navigator.userActivation.hasBeenActive')).toBe(false);
  });

  it('gets one microphone and one camera track from getUserMedia', async () => {
    expect(await evaluate(main, CAPTURE_BOTH)).toEqual(BOTH_TRACKS);
  });

  it('gets the microphone alone and the camera alone', async () => {
    for (const kind of ['audio', 'video']) {
      const kinds = await evaluate<string[]>(
        main,
        `navigator.mediaDevices.getUserMedia({ ${kind}: true }).then((stream) => {
           const kinds = stream.getTracks().map((t) => t.kind);
           stream.getTracks().forEach((t) => t.stop());
           return kinds;
         })`,
      );
      expect(kinds).toEqual([kind]);
    }
  });

  it('is refused what calls do not use: the location and the screen', async () => {
    const refusals = await evaluate<Record<string, string>>(
      main,
      `(async () => {
        const location = await new Promise((resolve) =>
          navigator.geolocation.getCurrentPosition(
            () => resolve('granted'),
            (error) => resolve(error.code === error.PERMISSION_DENIED ? 'denied' : 'error ' + error.code),
            { timeout: 10000 }));
        const screen = await navigator.mediaDevices.getDisplayMedia({ video: true }).then(
          (stream) => { stream.getTracks().forEach((t) => t.stop()); return 'granted'; },
          (error) => error.name);
        return { location, screen };
      })()`,
    );
    expect(refusals).toEqual({ location: 'denied', screen: 'NotAllowedError' });
  });

  it('starts audio without a click: an AudioContext runs and an <audio> element plays', async () => {
    expect(await evaluate(main, PLAY_WITHOUT_CLICK)).toEqual(PLAYED);
  });

  it('connects two peer connections of the page through the TURN server alone', async () => {
    const turn = await turnServer();
    for (const urls of turn.urls) {
      const outcome = await evaluate<RelayOutcome>(
        main,
        relayProbeExpression({ urls, ...turnCredentials(turn, 'desktop') }),
      );
      expect(outcome, `${urls}: ${JSON.stringify(outcome)}`).toMatchObject({
        connected: true,
        echoed: 'echo:ping',
        local: { type: 'relay', relayProtocol: urls.endsWith('tcp') ? 'tcp' : 'udp' },
        remote: { type: 'relay' },
      });
    }
  });
});

describe('media in a detached window', () => {
  let detached: CDP.Client;

  beforeAll(async () => {
    const opened = await invoke(main, 'desktop_workspace_open_detached_window', {
      documentId: 'chat:7',
      route: '/chat/7',
      title: 'Call',
    });
    expect(opened.ok, JSON.stringify(opened)).toBe(true);
    detached = await host.page((url) => url.startsWith('zelta://app/desktop/detached'));
  });

  afterAll(async () => {
    await detached?.close().catch(() => undefined);
  });

  it('gets the microphone and the camera, and plays sound without a click', async () => {
    expect(await evaluate(detached, CAPTURE_BOTH)).toEqual(BOTH_TRACKS);
    expect(await evaluate(detached, PLAY_WITHOUT_CLICK)).toEqual(PLAYED);
  });
});

describe('the host while pages use media', () => {
  it('writes nothing about the media calls to its log or its output', async () => {
    const mediaWords = /media|permission|camera|microphone|audio|video|capture|geolocation/i;
    expect(host.log()).toContain('setup finished');
    expect(host.log()).not.toMatch(mediaWords);
    expect(host.output().slice(outputBefore)).not.toMatch(mediaWords);
  });
});
