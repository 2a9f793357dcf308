import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { endCallSession } from '../api/callApi';
import { initialCallState, useCallStore } from '../store/callStore';
import { CallSessionManagerProvider, useCallSessionManager } from './CallSessionManagerProvider';
import type { CallSessionDeps } from './callSessionManager';
import { CALL_DURATION_LIMIT_REASON } from './mediaSession';
import { FakePeerConnection, FakeStream, asStream, fakeStream } from './testDoubles';

vi.mock('../api/callApi', () => ({
  endCallSession: vi.fn(async () => ({ success: true, data: null })),
  createOrGetChatCallSession: vi.fn(),
  getActiveCallForChat: vi.fn(),
  getCallSession: vi.fn(),
  issueJoinToken: vi.fn(),
  getTurnCredentials: vi.fn(),
}));

const CALL = { id: 'call-1', chatId: 'chat-1' };

function setup() {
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
  };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <CallSessionManagerProvider socket={socket} userId="alice" deps={deps}>
      {children}
    </CallSessionManagerProvider>
  );
  const { result } = renderHook(() => useCallSessionManager(), { wrapper });
  return { socket, connections, streams, result };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.mocked(endCallSession).mockClear();
  useCallStore.setState({ ...initialCallState, currentCall: CALL, participants: ['alice', 'bob'], state: 'connected' });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('CallSessionManagerProvider', () => {
  it('fails plainly outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useCallSessionManager())).toThrow(
      'useCallSessionManager must be used within CallSessionManagerProvider',
    );
  });

  it('ends the call through the store after five connected minutes, as a hang-up', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = setup();
    await act(() => h.result.current.initiateCall('call-1', 'chat-1', 'bob'));
    act(() => h.connections[0].moveTo('connected'));
    expect(h.result.current.session?.phase).toBe('connected');

    await act(() => vi.advanceTimersByTimeAsync(300_000));
    expect(h.socket.emit).toHaveBeenCalledWith('call:leave', { callId: 'call-1', reason: CALL_DURATION_LIMIT_REASON });
    expect(endCallSession).toHaveBeenCalledWith('call-1', CALL_DURATION_LIMIT_REASON);
    expect(useCallStore.getState()).toMatchObject({ state: 'ended', currentCall: null });
    expect(h.result.current.session).toBeNull();
    expect(h.streams[0].getTracks().every((track) => track.stopped)).toBe(true);
  });

  it('takes the media down when the other user ends the call while no view is open', async () => {
    const h = setup();
    await act(() => h.result.current.initiateCall('call-1', 'chat-1', 'bob'));
    act(() => useCallStore.getState().applyCallEnded(CALL));
    expect(h.result.current.session).toBeNull();
    expect(h.streams[0].getTracks().every((track) => track.stopped)).toBe(true);
    expect(h.connections[0].closed).toBe(true);
  });

  it('leaves the media of the current call alone when another call is started and ended elsewhere', async () => {
    const h = setup();
    await act(() => h.result.current.initiateCall('call-1', 'chat-1', 'bob'));
    act(() => useCallStore.getState().applyCallEnded({ id: 'call-2', chatId: 'chat-2' }));
    expect(h.result.current.session?.callId).toBe('call-1');
  });
});
