import { act, cleanup, render } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../../foundation/session';
import type { RealtimeSocketOptions } from './connection';
import { FakeSocket } from './fakeSocket';
import { SocketProvider } from './SocketProvider';

// The page's shared connection is built with the real client's factory; here it makes fakes.
const made = vi.hoisted(() => ({ sockets: [] as unknown[] }));
vi.mock('socket.io-client', async () => {
  const { FakeSocket: Fake } = await import('./fakeSocket');
  return {
    io: (_url: string, options: RealtimeSocketOptions) => {
      const socket = new Fake(options);
      made.sockets.push(socket);
      return socket;
    },
  };
});

const sockets = () => made.sockets as FakeSocket[];

function frame(label: string) {
  return (
    <MemoryRouter>
      <SocketProvider key={label} socketDisabled={false}>
        <p>{label}</p>
      </SocketProvider>
    </MemoryRouter>
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  useAuthStore.setState({
    user: { id: 'me', email: '', username: 'me', role: 'user' },
    token: 'tok',
    isAuthenticated: true,
  });
});

afterEach(() => {
  cleanup();
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the shared connection', () => {
  it('survives one signed-in frame replacing another, and closes once no frame holds it', () => {
    const view = render(frame('protected'));
    act(() => sockets()[0].serverEmit('connect'));
    // Another layout's frame takes over in the same commit.
    view.rerender(frame('adaptive'));
    act(() => vi.advanceTimersByTime(10));
    expect(sockets()).toHaveLength(1);
    expect(sockets()[0].disconnectCalls).toBe(0);

    view.unmount();
    act(() => vi.advanceTimersByTime(10));
    expect(sockets()[0].disconnectCalls).toBe(1);
  });
});
