import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CallSessionManagerProvider, useCallSessionManager } from '../media';
import type { CallSessionDeps } from '../media/callSessionManager';
import { FakePeerConnection, FakeStream, asStream, fakeStream } from '../media/testDoubles';
import { initialCallState, useCallStore } from '../store/callStore';
import { useCallActions } from './useCallActions';
import type { CallDevices } from './useCallDevices';
import { useMediaDriver, type MediaDriverInput } from './useMediaDriver';

const CALL = { id: 'call-1', chatId: 'chat-1' };

function setup(selfId: string) {
  const socket = { emit: vi.fn() };
  const connections: FakePeerConnection[] = [];
  const streams: FakeStream[] = [];
  const deps: Partial<CallSessionDeps> = {
    getIceConfiguration: async () => ({ iceServers: [] }),
    acquireLocalMedia: async () => {
      const stream = fakeStream('audio', 'video');
      streams.push(stream);
      return asStream(stream);
    },
    createPeerConnection: () => {
      const pc = new FakePeerConnection();
      connections.push(pc);
      return pc as unknown as RTCPeerConnection;
    },
    createMediaStream: () => asStream(new FakeStream()),
    enumerateDevices: async () => [],
  };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <CallSessionManagerProvider socket={socket} userId={selfId} deps={deps}>
      {children}
    </CallSessionManagerProvider>
  );
  const sent = (event: string) =>
    socket.emit.mock.calls.filter(([name]) => name === event).map(([, payload]) => payload);
  return { socket, connections, streams, wrapper, sent };
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers();
  useCallStore.setState({ ...initialCallState, currentCall: CALL, participants: [], state: 'ringing' });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the offering side waits for the other user to join', () => {
  it('alice offers only once bob is a participant, and the dial timer starts then', async () => {
    const h = setup('alice');
    const input: MediaDriverInput = { call: CALL, selfId: 'alice', otherId: 'bob', isConnected: true };
    act(() => useCallStore.setState({ participants: ['alice'] }));
    renderHook(() => useMediaDriver(input), { wrapper: h.wrapper });
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(h.sent('call:rtc-offer')).toEqual([]);
    expect(h.connections).toHaveLength(0);

    act(() => useCallStore.setState({ participants: ['alice', 'bob'], state: 'connected' }));
    await settle();
    expect(h.sent('call:rtc-offer')).toEqual([
      { callId: 'call-1', toUserId: 'bob', sdp: { type: 'offer', sdp: 'local-offer' } },
    ]);
    expect(useCallStore.getState().state).toBe('ringing');

    await act(() => vi.advanceTimersByTimeAsync(11_999));
    expect(useCallStore.getState().state).toBe('ringing');
    await act(() => vi.advanceTimersByTimeAsync(1));
    // The dial timeout fails the session; the failed store state takes the media down.
    expect(useCallStore.getState().state).toBe('failed');
    expect(h.streams[0].getTracks().every((track) => track.stopped)).toBe(true);
  });

  it.each([
    { name: 'bob waits for alice to offer', selfId: 'bob', otherId: 'alice', isConnected: true },
    { name: 'nobody offers without a connected socket', selfId: 'alice', otherId: 'bob', isConnected: false },
  ])('$name', async ({ selfId, otherId, isConnected }) => {
    const h = setup(selfId);
    act(() => useCallStore.setState({ participants: ['alice', 'bob'] }));
    renderHook(() => useMediaDriver({ call: CALL, selfId, otherId, isConnected }), { wrapper: h.wrapper });
    await settle();
    expect(h.sent('call:rtc-offer')).toEqual([]);
  });

  it('"Retry connection" before the other user joined offers as soon as they do, whatever the order', async () => {
    const h = setup('bob');
    act(() => useCallStore.setState({ participants: ['bob'] }));
    const { result } = renderHook(
      () => useMediaDriver({ call: CALL, selfId: 'bob', otherId: 'alice', isConnected: true }),
      {
        wrapper: h.wrapper,
      },
    );
    act(() => result.current.startFromHere());
    await settle();
    expect(h.sent('call:rtc-offer')).toEqual([]);
    act(() => useCallStore.setState({ participants: ['alice', 'bob'] }));
    await settle();
    expect(h.sent('call:rtc-offer')).toHaveLength(1);
  });
});

describe('mute buttons', () => {
  const devices: CallDevices = {
    lists: { videoInputs: [], audioInputs: [], audioOutputs: [] },
    selection: { camera: '', microphone: '', output: '' },
    flags: { isTouch: false, isMobile: false, canSelectOutput: false },
    select: () => undefined,
  };

  it('report every local mute change as "call:media-state" and switch the tracks', async () => {
    const h = setup('alice');
    const { result } = renderHook(
      () => ({
        manager: useCallSessionManager(),
        actions: useCallActions({
          callId: 'call-1',
          socket: h.socket,
          peerJoined: true,
          devices,
          remoteVideo: { current: null },
          setMediaError: () => undefined,
          onEnded: () => undefined,
        }),
      }),
      { wrapper: h.wrapper },
    );
    await act(() => result.current.manager.initiateCall('call-1', 'chat-1', 'bob'));
    const [stream] = h.streams;
    const enabled = (kind: string) => stream.getTracks().find((track) => track.kind === kind)?.enabled;

    act(() => result.current.actions.toggleAudio());
    expect(enabled('audio')).toBe(false);
    act(() => result.current.actions.toggleVideo());
    expect(enabled('video')).toBe(false);
    act(() => result.current.actions.toggleAudio());
    expect(enabled('audio')).toBe(true);

    expect(h.sent('call:media-state')).toEqual([
      { callId: 'call-1', audioMuted: true, videoMuted: false },
      { callId: 'call-1', audioMuted: true, videoMuted: true },
      { callId: 'call-1', audioMuted: false, videoMuted: true },
    ]);
    expect(useCallStore.getState()).toMatchObject({ audioMuted: false, videoMuted: true });
  });
});
