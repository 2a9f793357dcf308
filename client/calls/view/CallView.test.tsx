import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../../foundation/settings';
import { useAuthStore, type User } from '../../foundation/session';
import type { MessagingForCalls } from '../../messaging';
import { CallSessionManagerProvider } from '../media';
import type { CallSessionDeps } from '../media/callSessionManager';
import { FakePeerConnection, FakeStream, asStream, fakeStream } from '../media/testDoubles';
import { ensureCallsTexts } from '../callsTexts';
import { setMessagingLink } from '../messagingLink';
import { initialCallState, useCallStore } from '../store/callStore';
import { CallView } from './CallView';

const socket = { emit: vi.fn() };
const chat = {
  id: 'chat-1',
  type: 'direct',
  members: [
    { id: 'm1', chatId: 'chat-1', userId: 'alice', role: 'member', joinedAt: '' },
    { id: 'm2', chatId: 'chat-1', userId: 'bob', role: 'member', joinedAt: '', user: { id: 'bob', username: 'bobby' } },
  ],
};

const deps: Partial<CallSessionDeps> = {
  getIceConfiguration: async () => ({ iceServers: [] }),
  acquireLocalMedia: async () => asStream(fakeStream('audio', 'video')),
  createPeerConnection: () => new FakePeerConnection() as unknown as RTCPeerConnection,
  createMediaStream: () => asStream(new FakeStream()),
  enumerateDevices: async () => [],
};

function renderView() {
  return render(
    <CallSessionManagerProvider socket={socket} userId="alice" deps={deps}>
      <CallView chatId="chat-1" onBack={() => undefined} onEnded={() => undefined} />
    </CallSessionManagerProvider>,
  );
}

const sent = (event: string) => socket.emit.mock.calls.filter(([name]) => name === event).map(([, payload]) => payload);

beforeAll(async () => {
  await ensureCallsTexts('en');
  await applyLanguage('en');
});

beforeEach(() => {
  vi.useFakeTimers();
  socket.emit.mockClear();
  setMessagingLink({
    useSocketContext: () => ({ socket, isConnected: true }),
    useChatStore: (select: (state: unknown) => unknown) => select({ chats: [chat], selectedChat: null }),
    chatTitle: () => 'Bob',
  } as unknown as MessagingForCalls);
  useAuthStore.setState({ user: { id: 'alice', username: 'alice', email: 'a@example.com', role: 'user' } as User });
  useCallStore.setState({ ...initialCallState, currentCall: { id: 'call-1', chatId: 'chat-1' }, state: 'ringing' });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('CallView', () => {
  it('joins the held call, reports health every 4 s once the user is in it, and leaves on close', async () => {
    const view = renderView();
    expect(sent('call:join')).toEqual([{ callId: 'call-1' }]);
    expect(sent('call:health')).toEqual([]);
    expect(screen.getByText('bobby')).toBeTruthy();

    act(() => useCallStore.setState({ participants: ['alice'] }));
    expect(sent('call:health')).toEqual([{ callId: 'call-1', stage: 'ringing' }]);
    // Redraws do not restart the rhythm.
    act(() => useCallStore.setState({ loading: true }));
    act(() => useCallStore.setState({ loading: false }));
    expect(sent('call:health')).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(8_000));
    expect(sent('call:health')).toHaveLength(3);

    view.unmount();
    expect(sent('call:leave')).toEqual([{ callId: 'call-1' }]);
    await act(() => vi.advanceTimersByTimeAsync(8_000));
    expect(sent('call:health')).toHaveLength(3);
  });

  it('offers to the other user once they join and shows the accepted status meanwhile', async () => {
    renderView();
    act(() => useCallStore.setState({ participants: ['alice', 'bob'], state: 'connected' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(sent('call:rtc-offer')).toEqual([
      { callId: 'call-1', toUserId: 'bob', sdp: { type: 'offer', sdp: 'local-offer' } },
    ]);
    expect(screen.getByText('User accepted the call')).toBeTruthy();
    expect(screen.getByText('Media ready')).toBeTruthy();
  });
});
