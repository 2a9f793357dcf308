import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CallSessionManager, type CallSessionDeps } from './callSessionManager';
import { CALL_DURATION_LIMIT_REASON, SESSION_TEXTS } from './mediaSession';
import { FakePeerConnection, FakeStream, asStream, deferred, fakeStream } from './testDoubles';

const OFFER: RTCSessionDescriptionInit = { type: 'offer', sdp: 'remote-offer' };
const ANSWER: RTCSessionDescriptionInit = { type: 'answer', sdp: 'remote-answer' };

function harness(overrides: Partial<CallSessionDeps> = {}) {
  const emitted: { event: string; payload: Record<string, unknown> }[] = [];
  const connections: FakePeerConnection[] = [];
  const streams: FakeStream[] = [];
  const endCallForLimit = vi.fn();
  const manager = new CallSessionManager({
    emit: (event, payload) => emitted.push({ event, payload: payload as Record<string, unknown> }),
    localUserId: 'alice',
    getIceConfiguration: async () => ({ iceServers: [{ urls: ['stun:stun.example:19302'] }] }),
    acquireLocalMedia: async () => {
      const stream = fakeStream('audio', 'video');
      streams.push(stream);
      return asStream(stream);
    },
    createPeerConnection: (configuration) => {
      const pc = new FakePeerConnection(configuration);
      connections.push(pc);
      return pc as unknown as RTCPeerConnection;
    },
    createMediaStream: () => asStream(new FakeStream()),
    getUserMedia: async () => asStream(fakeStream('video')),
    enumerateDevices: async () => [],
    endCallForLimit,
    ...overrides,
  });
  const events = (name: string) => emitted.filter((entry) => entry.event === name).map((entry) => entry.payload);
  return {
    manager,
    emitted,
    events,
    connections,
    streams,
    endCallForLimit,
    pc: () => connections[connections.length - 1],
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('offering side', () => {
  it('sends the offer to the remote user and its local candidates after it', async () => {
    const h = harness();
    await h.manager.initiateCall('call-1', 'chat-1', 'bob');
    expect(h.events('call:rtc-offer')).toEqual([
      { callId: 'call-1', toUserId: 'bob', sdp: { type: 'offer', sdp: 'local-offer' } },
    ]);
    h.pc().gatherCandidate({ candidate: 'candidate:1', sdpMid: '0' });
    expect(h.events('call:ice-candidate')).toEqual([
      { callId: 'call-1', toUserId: 'bob', candidate: { candidate: 'candidate:1', sdpMid: '0' } },
    ]);
    expect(h.pc().senders.map((sender) => sender.track?.kind)).toEqual(['audio', 'video']);
  });

  it('starts the dial timer only once the offer is out, not while media is being acquired', async () => {
    const media = deferred<MediaStream>();
    const h = harness({ acquireLocalMedia: () => media.promise });
    const starting = h.manager.initiateCall('call-1', 'chat-1', 'bob');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(h.manager.getSession()?.phase).toBe('dialing');

    media.resolve(asStream(fakeStream('audio', 'video')));
    await starting;
    await vi.advanceTimersByTimeAsync(11_999);
    expect(h.manager.getSession()?.phase).toBe('dialing');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.manager.getSession()).toMatchObject({ phase: 'failed', error: SESSION_TEXTS.dialTimeout });
  });

  it('a media failure leaves a failed session with the error and rethrows', async () => {
    const h = harness({
      acquireLocalMedia: async () => Promise.reject(new Error('Camera/microphone permission denied.')),
    });
    await expect(h.manager.initiateCall('call-1', 'chat-1', 'bob')).rejects.toThrow('permission denied');
    expect(h.manager.getSession()).toMatchObject({ phase: 'failed', error: 'Camera/microphone permission denied.' });
    expect(h.connections).toHaveLength(0);
  });
});

describe('phase timers', () => {
  it.each([
    {
      name: 'an answer not connecting within 15 s fails the negotiation',
      steps: [] as RTCPeerConnectionState[],
      waitMs: 15_000,
      error: SESSION_TEXTS.negotiationTimeout,
    },
    {
      name: 'a connection stuck connecting for 20 s fails',
      steps: ['connecting'] as RTCPeerConnectionState[],
      waitMs: 20_000,
      error: SESSION_TEXTS.connectionTimeout,
    },
  ])('$name', async ({ steps, waitMs, error }) => {
    const h = harness();
    await h.manager.answerCall('call-1', 'chat-1', 'bob', OFFER);
    steps.forEach((state) => h.pc().moveTo(state));
    await vi.advanceTimersByTimeAsync(waitMs - 1);
    expect(h.manager.getSession()?.phase).not.toBe('failed');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.manager.getSession()).toMatchObject({ phase: 'failed', error });
  });

  it('a connected call ends after five minutes as a hang-up does', async () => {
    const h = harness();
    await h.manager.initiateCall('call-1', 'chat-1', 'bob');
    h.pc().moveTo('connecting');
    h.pc().moveTo('connected');
    expect(h.manager.getSession()?.phase).toBe('connected');
    // Neither the dial nor the connecting timer may cut a connected call short.
    await vi.advanceTimersByTimeAsync(299_999);
    expect(h.manager.getSession()?.phase).toBe('connected');

    await vi.advanceTimersByTimeAsync(1);
    expect(h.events('call:leave')).toEqual([{ callId: 'call-1', reason: CALL_DURATION_LIMIT_REASON }]);
    expect(h.endCallForLimit).toHaveBeenCalledWith('call-1', CALL_DURATION_LIMIT_REASON);
    expect(h.manager.getSession()).toBeNull();
    expect(h.streams[0].getTracks().every((track) => track.stopped)).toBe(true);
    expect(h.connections[0].closed).toBe(true);
  });

  it('timers of a replaced session leave the new one alone', async () => {
    const h = harness();
    await h.manager.initiateCall('call-1', 'chat-1', 'bob');
    await vi.advanceTimersByTimeAsync(6_000);
    await h.manager.answerCall('call-2', 'chat-1', 'bob', OFFER);
    await vi.advanceTimersByTimeAsync(6_000);
    expect(h.manager.getSession()).toMatchObject({ callId: 'call-2', phase: 'negotiating' });
    expect(h.connections[0].closed).toBe(true);
  });

  it.each([
    { state: 'disconnected' as const, phase: 'failed', error: SESSION_TEXTS.peerDisconnected },
    { state: 'failed' as const, phase: 'failed', error: SESSION_TEXTS.peerFailed },
  ])('connection state $state gives $phase', async ({ state, phase, error }) => {
    const h = harness();
    await h.manager.initiateCall('call-1', 'chat-1', 'bob');
    h.pc().moveTo(state);
    expect(h.manager.getSession()).toMatchObject({ phase, error });
  });
});

describe('remote candidates', () => {
  it('keeps the newest 128 that came before the answer and applies them after it, in order', async () => {
    const h = harness();
    await h.manager.initiateCall('call-1', 'chat-1', 'bob');
    for (let index = 0; index < 130; index += 1) {
      await h.manager.handleIceCandidate('call-1', { candidate: `candidate:${index}` });
    }
    await h.manager.handleIceCandidate('call-9', { candidate: 'other call' });
    expect(h.pc().added).toHaveLength(0);

    await h.manager.handleAnswer('call-1', ANSWER);
    expect(h.pc().remoteDescription).toEqual(ANSWER);
    expect(h.pc().added.map((entry) => entry.candidate.candidate)).toEqual(
      Array.from({ length: 128 }, (_, index) => `candidate:${index + 2}`),
    );
    expect(h.pc().added.every((entry) => entry.afterRemoteDescription)).toBe(true);
  });

  it('holds candidates that arrive while the answering side is still opening the camera', async () => {
    const media = deferred<MediaStream>();
    const h = harness({ acquireLocalMedia: () => media.promise });
    const answering = h.manager.answerCall('call-1', 'chat-1', 'bob', OFFER);
    await vi.advanceTimersByTimeAsync(0);
    await h.manager.handleIceCandidate('call-1', { candidate: 'early' });
    media.resolve(asStream(fakeStream('audio')));
    await answering;
    expect(h.pc().added).toEqual([{ candidate: { candidate: 'early' }, afterRemoteDescription: true }]);
    expect(h.events('call:rtc-answer')).toEqual([
      { callId: 'call-1', toUserId: 'bob', sdp: { type: 'answer', sdp: 'local-answer' } },
    ]);
  });
});

describe('end and reset', () => {
  it('a late end waits for the start before it and tears it down', async () => {
    const media = deferred<MediaStream>();
    const h = harness({ acquireLocalMedia: () => media.promise });
    const starting = h.manager.initiateCall('call-1', 'chat-1', 'bob');
    const ending = h.manager.endCall('manual_hangup');
    const stream = fakeStream('audio', 'video');
    media.resolve(asStream(stream));
    await Promise.all([starting, ending]);
    expect(h.emitted.map((entry) => entry.event)).toEqual(['call:rtc-offer', 'call:leave']);
    expect(h.events('call:leave')).toEqual([{ callId: 'call-1', reason: 'manual_hangup' }]);
    expect(stream.getTracks().every((track) => track.stopped)).toBe(true);
    expect(h.manager.getSession()).toBeNull();
  });

  it('a reset during media acquisition stops the stream that arrives afterwards and sends nothing', async () => {
    const media = deferred<MediaStream>();
    const h = harness({ acquireLocalMedia: () => media.promise });
    const starting = h.manager.initiateCall('call-1', 'chat-1', 'bob');
    await vi.advanceTimersByTimeAsync(0);
    expect(h.manager.getSession()?.phase).toBe('dialing');
    h.manager.resetSession();
    const stream = fakeStream('audio', 'video');
    media.resolve(asStream(stream));
    await starting;
    expect(stream.getTracks().every((track) => track.stopped)).toBe(true);
    expect(h.emitted).toEqual([]);
    expect(h.connections).toHaveLength(0);
  });

  it('a reset cancels a start still waiting on the chain', async () => {
    const h = harness();
    const starting = h.manager.initiateCall('call-1', 'chat-1', 'bob');
    h.manager.resetSession();
    await starting;
    expect(h.manager.getSession()).toBeNull();
    expect(h.streams).toHaveLength(0);
  });
});

describe('devices', () => {
  it('switches the camera on the sender and in the local stream, keeping the hidden flag', async () => {
    const fresh = fakeStream('video');
    const h = harness({ getUserMedia: async () => asStream(fresh) });
    await h.manager.initiateCall('call-1', 'chat-1', 'bob');
    h.manager.setLocalVideoEnabled(false);
    const oldVideo = h.streams[0].getTracks().find((track) => track.kind === 'video');
    await h.manager.setVideoInputDevice('cam-2');
    const [newVideo] = fresh.getTracks();
    expect(h.pc().senders.find((sender) => sender.track?.kind === 'video')?.track).toBe(newVideo);
    expect(oldVideo?.stopped).toBe(true);
    expect(newVideo.enabled).toBe(false);
    expect(h.streams[0].getTracks().filter((track) => track.kind === 'video')).toEqual([newVideo]);
  });

  it('a device without a track of the kind fails with its text', async () => {
    const h = harness({ getUserMedia: async () => asStream(fakeStream('audio')) });
    await h.manager.initiateCall('call-1', 'chat-1', 'bob');
    await expect(h.manager.setVideoInputDevice('cam-2')).rejects.toThrow(SESSION_TEXTS.noVideoTrack);
  });
});
