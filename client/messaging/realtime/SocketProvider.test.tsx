import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DesktopConnectionStatus } from '../../foundation/chrome';
import { useRealtimeBadgeStatus } from '../../foundation/shell/realtimeStatus';
import { useAuthStore } from '../../foundation/session';
import { initialRealtimeStatus, useRealtimeStatusStore } from '../../foundation/realtime/connectionStatus';
import { FakeSocket, fakeSocketFactory } from './fakeSocket';
import { createRealtimeRuntime, SocketProvider, useSocketContext, type SocketContextValue } from './SocketProvider';

function signIn(token: string | null) {
  useAuthStore.setState({
    user: token ? { id: 'me', email: '', username: 'me', role: 'user' } : null,
    token,
    isAuthenticated: token !== null,
  });
}

function Badge() {
  const { socketStatus, reconnectAttempt } = useRealtimeBadgeStatus();
  return <DesktopConnectionStatus reachable socketStatus={socketStatus} reconnectAttempt={reconnectAttempt} />;
}

function mount({ socketDisabled = false, runtimeKind = 'desktop' as const } = {}) {
  const made = fakeSocketFactory();
  const runtime = createRealtimeRuntime({ createSocket: made.factory, runtime: runtimeKind, url: 'ws://t' });
  let context: SocketContextValue | null = null;
  function Probe() {
    context = useSocketContext();
    return null;
  }
  const view = render(
    <MemoryRouter>
      <SocketProvider runtime={runtime} socketDisabled={socketDisabled}>
        <Probe />
      </SocketProvider>
      <Badge />
    </MemoryRouter>,
  );
  return { made, runtime, view, context: () => context!, socket: () => made.sockets[0] as FakeSocket };
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  useRealtimeStatusStore.setState(initialRealtimeStatus);
  signIn('tok');
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('SocketProvider', () => {
  it('refuses to be read outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useSocketContext())).toThrow('useSocketContext must be used within SocketProvider');
  });

  it('connects with the session token and publishes the state to the context and the title bar badge', () => {
    const { made, context, socket } = mount();
    expect(made.sockets).toHaveLength(1);
    expect(socket().auth).toEqual({ token: 'tok' });
    expect(screen.getByRole('status').textContent).toBe('Connecting…');

    act(() => socket().serverEmit('connect'));
    expect(context()).toMatchObject({
      isConnected: true,
      socketStatus: 'connected',
      reconnectAttempt: 0,
      socket: socket(),
    });
    expect(screen.getByRole('status').textContent).toBe('Online');

    act(() => {
      socket().serverEmit('disconnect', 'transport close');
      socket().io.raise('reconnect_attempt', 2);
    });
    expect(context()).toMatchObject({ isConnected: false, socketStatus: 'reconnecting', reconnectAttempt: 2 });
    expect(screen.getByRole('status').textContent).toBe('Reconnecting… #2');
  });

  it('keeps the same socket when the session token is renewed', () => {
    const { made, socket } = mount();
    act(() => socket().serverEmit('connect'));
    act(() => signIn('renewed'));
    expect(made.sockets).toHaveLength(1);
    expect(socket().auth).toEqual({ token: 'renewed' });
    expect(socket().disconnectCalls).toBe(0);
  });

  it('with sockets disabled reads "disconnected" and never creates a socket', () => {
    const { made, context } = mount({ socketDisabled: true });
    expect(made.sockets).toHaveLength(0);
    expect(context().socketStatus).toBe('disconnected');
    expect(useRealtimeStatusStore.getState().socketStatus).toBe('disconnected');
  });

  it('closes on sign-out ("idle") and when the provider goes away', () => {
    const { made, context, socket, view } = mount();
    act(() => socket().serverEmit('connect'));
    act(() => signIn(null));
    expect(socket().disconnectCalls).toBe(1);
    expect(context()).toMatchObject({ socket: null, socketStatus: 'idle', isConnected: false });

    act(() => signIn('again'));
    expect(made.sockets).toHaveLength(2);
    view.unmount();
    expect(made.sockets[1].disconnectCalls).toBe(1);
  });

  it('refuses to start a history repair without the repair runtime', () => {
    const { context } = mount();
    expect(() => context().startChatHistoryRepair({ toUserId: 'bob', chatId: 'c1', requestId: 'r1' })).toThrow(
      'Chat history repair runtime is not running',
    );
  });

  it('prepares this device when a chat switches encryption on, while it is mounted', () => {
    const { runtime, view } = mount();
    expect(runtime.slots.e2eeDevicePreparation.current()).toEqual(expect.any(Function));
    view.unmount();
    expect(runtime.slots.e2eeDevicePreparation.current()).toBeNull();
  });

  it('keeps its operations stable across status changes', () => {
    const { context, socket } = mount();
    const before = context().registerChatHistoryRuntime;
    act(() => socket().serverEmit('connect'));
    expect(context().registerChatHistoryRuntime).toBe(before);
  });
});
