import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CallSessionManager } from './callSessionManager';
import { CallSignallingRouter, type SurfaceFacts } from './signallingRouter';
import { FakePeerConnection, FakeStream, asStream, fakeStream } from './testDoubles';

function offer(callId: string, sdp: string, extra: Record<string, unknown> = {}) {
  return { callId, fromUserId: 'alice', sdp: { type: 'offer', sdp }, ...extra };
}

function candidate(callId: string, text: string) {
  return { callId, fromUserId: 'alice', candidate: { candidate: text } };
}

/** The router in front of a real session manager with fake media. */
function harness(surface: SurfaceFacts) {
  const connections: FakePeerConnection[] = [];
  const manager = new CallSessionManager({
    emit: () => undefined,
    localUserId: 'bob',
    getIceConfiguration: async () => ({ iceServers: [] }),
    acquireLocalMedia: async () => asStream(fakeStream('audio', 'video')),
    createPeerConnection: () => {
      const pc = new FakePeerConnection();
      connections.push(pc);
      return pc as unknown as RTCPeerConnection;
    },
    createMediaStream: () => asStream(new FakeStream()),
    getUserMedia: async () => asStream(fakeStream('video')),
    enumerateDevices: async () => [],
    endCallForLimit: () => undefined,
  });
  const answerCall = vi.spyOn(manager, 'answerCall');
  const facts = { current: surface };
  const router = new CallSignallingRouter({
    userId: () => 'bob',
    surface: () => facts.current,
    target: {
      answerCall: manager.answerCall,
      handleAnswer: manager.handleAnswer,
      handleIceCandidate: manager.handleIceCandidate,
      getSession: manager.getSession,
    },
  });
  router.reconsider();
  const change = (next: Partial<SurfaceFacts>) => {
    facts.current = { ...facts.current, ...next };
    router.reconsider();
  };
  return { router, manager, connections, answerCall, change };
}

const OPEN: SurfaceFacts = {
  surfaceMode: 'fullscreen',
  surfaceChatId: 'chat-1',
  currentCall: { id: 'call-1', chatId: 'chat-1' },
};
const HIDDEN: SurfaceFacts = { ...OPEN, surfaceMode: 'hidden', surfaceChatId: null };
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('CallSignallingRouter', () => {
  it('applies a candidate that came before the offer right after the answer is set', async () => {
    const h = harness(OPEN);
    h.router.receive('call:ice-candidate', candidate('call-1', 'early'));
    h.router.receive('call:rtc-offer', offer('call-1', 'first'));
    await settle();
    const [pc] = h.connections;
    expect(pc.remoteDescription).toEqual({ type: 'offer', sdp: 'first' });
    expect(pc.added).toEqual([{ candidate: { candidate: 'early' }, afterRemoteDescription: true }]);
  });

  it('holds offers while the surface is hidden and answers only the newest when it opens', async () => {
    const h = harness(HIDDEN);
    h.router.receive('call:rtc-offer', offer('call-1', 'older'));
    h.router.receive('call:rtc-offer', offer('call-1', 'newer'));
    await settle();
    expect(h.answerCall).not.toHaveBeenCalled();

    h.change({ surfaceMode: 'floating', surfaceChatId: 'chat-1' });
    await settle();
    expect(h.answerCall).toHaveBeenCalledTimes(1);
    expect(h.answerCall).toHaveBeenCalledWith('call-1', 'chat-1', 'alice', { type: 'offer', sdp: 'newer' });
    h.change({ surfaceMode: 'fullscreen' });
    await settle();
    expect(h.answerCall).toHaveBeenCalledTimes(1);
  });

  it('holds an offer for a call other than the current one', async () => {
    const h = harness(OPEN);
    h.router.receive('call:rtc-offer', offer('call-2', 'elsewhere'));
    await settle();
    expect(h.answerCall).not.toHaveBeenCalled();
    h.change({ currentCall: { id: 'call-2', chatId: 'chat-2' } });
    await settle();
    expect(h.answerCall).toHaveBeenCalledWith('call-2', 'chat-2', 'alice', { type: 'offer', sdp: 'elsewhere' });
  });

  it('drops the held offer and the queues of other calls when the current call changes', async () => {
    const h = harness({ ...HIDDEN, currentCall: null });
    h.router.receive('call:ice-candidate', candidate('call-1', 'for call 1'));
    h.router.receive('call:ice-candidate', candidate('call-2', 'for call 2'));
    h.router.receive('call:rtc-offer', offer('call-2', 'for call 2'));
    h.change({ currentCall: { id: 'call-1', chatId: 'chat-1' } });

    h.change({ surfaceMode: 'fullscreen', currentCall: { id: 'call-2', chatId: 'chat-2' } });
    await settle();
    // The offer for call 2 was dropped while call 1 was current.
    expect(h.answerCall).not.toHaveBeenCalled();
    h.router.receive('call:rtc-offer', offer('call-2', 'again'));
    await settle();
    expect(h.connections[0].added).toEqual([]);
  });

  it('keeps the queue of the current call', async () => {
    const h = harness({ ...OPEN, surfaceMode: 'hidden' });
    h.router.receive('call:ice-candidate', candidate('call-1', 'kept'));
    h.router.receive('call:rtc-offer', offer('call-1', 'sdp'));
    h.change({ surfaceMode: 'fullscreen' });
    await settle();
    expect(h.connections[0].added.map((entry) => entry.candidate.candidate)).toEqual(['kept']);
  });

  it.each([
    {
      name: 'an offer for another user',
      event: 'call:rtc-offer' as const,
      payload: offer('call-1', 'x', { toUserId: 'carol' }),
    },
    {
      name: 'an offer without a session description',
      event: 'call:rtc-offer' as const,
      payload: { callId: 'call-1', fromUserId: 'alice' },
    },
  ])('ignores $name', async ({ event, payload }) => {
    const h = harness(OPEN);
    h.router.receive(event, payload);
    await settle();
    expect(h.answerCall).not.toHaveBeenCalled();
  });

  it('passes an answer and later candidates of the live session through', async () => {
    const h = harness(OPEN);
    await h.manager.initiateCall('call-1', 'chat-1', 'alice');
    h.router.receive('call:rtc-answer', { callId: 'call-1', sdp: { type: 'answer', sdp: 'remote' }, toUserId: 'bob' });
    await settle();
    h.router.receive('call:ice-candidate', candidate('call-1', 'late'));
    await settle();
    const [pc] = h.connections;
    expect(pc.remoteDescription).toEqual({ type: 'answer', sdp: 'remote' });
    expect(pc.added).toEqual([{ candidate: { candidate: 'late' }, afterRemoteDescription: true }]);
  });
});
