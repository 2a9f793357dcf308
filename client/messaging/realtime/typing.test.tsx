import { act, cleanup, render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../../foundation/session';
import { FakeSocket, fakeSocketFactory } from './fakeSocket';
import { createRealtimeRuntime, SocketProvider } from './SocketProvider';
import { createTypingSender, createTypingTracker, useTypingUsers, type ChatTypingState } from './typing';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('typing tracker', () => {
  it('drops a user 5000 ms after the last "typing", a second one restarting the timer', () => {
    const seen: string[][] = [];
    const tracker = createTypingTracker((ids) => seen.push(ids));
    tracker.start('bob');
    vi.advanceTimersByTime(4000);
    tracker.start('bob');
    tracker.start('eve');
    vi.advanceTimersByTime(4999);
    expect(tracker.users()).toEqual(['bob', 'eve']);
    vi.advanceTimersByTime(1);
    expect(tracker.users()).toEqual([]);
    expect(seen).toEqual([['bob'], ['bob', 'eve'], ['eve'], []]);
  });

  it('a stop removes the user at once and cancels the timer; clear cancels all', () => {
    const onChange = vi.fn();
    const tracker = createTypingTracker(onChange);
    tracker.start('bob');
    tracker.start('eve');
    tracker.stop('bob');
    expect(tracker.users()).toEqual(['eve']);
    tracker.clear();
    onChange.mockClear();
    vi.advanceTimersByTime(10_000);
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('typing sender', () => {
  it('sends "typing:start" once per burst and "typing:stop" 1500 ms after the last keystroke', () => {
    const sent: string[] = [];
    const sender = createTypingSender('c1', (event, payload) => sent.push(`${event} ${payload.chatId}`));
    sender.keystroke();
    vi.advanceTimersByTime(1000);
    sender.keystroke();
    vi.advanceTimersByTime(1499);
    expect(sent).toEqual(['typing:start c1']);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual(['typing:start c1', 'typing:stop c1']);
    sender.keystroke();
    expect(sent.at(-1)).toBe('typing:start c1');
  });

  it('stops at once on send or recording start, without a second stop later', () => {
    const sent: string[] = [];
    const sender = createTypingSender('c1', (event) => sent.push(event));
    sender.keystroke();
    sender.stop();
    vi.advanceTimersByTime(5000);
    expect(sent).toEqual(['typing:start', 'typing:stop']);
  });
});

describe('useTypingUsers', () => {
  function mount(chatId: string) {
    const made = fakeSocketFactory();
    const runtime = createRealtimeRuntime({
      createSocket: made.factory,
      runtime: 'web',
      url: 'ws://t',
      publishStatus: false,
    });
    let latest: ChatTypingState = { typingUserIds: [], isAssistantThinking: false };
    function Probe({ id }: { id: string }) {
      latest = useTypingUsers(id);
      return null;
    }
    const wrap = (node: ReactNode) => (
      <MemoryRouter>
        <SocketProvider runtime={runtime} socketDisabled={false}>
          {node}
        </SocketProvider>
      </MemoryRouter>
    );
    const view = render(wrap(<Probe id={chatId} />));
    const socket = made.sockets[0] as FakeSocket;
    act(() => socket.serverEmit('connect'));
    return { socket, state: () => latest, rerender: (id: string) => view.rerender(wrap(<Probe id={id} />)) };
  }

  beforeEach(() => {
    useAuthStore.setState({
      user: { id: 'me', email: '', username: 'me', role: 'user' },
      token: 'tok',
      isAuthenticated: true,
    });
  });

  it('tracks other users typing in its chat and the assistant flag', () => {
    const { socket, state } = mount('c1');
    act(() => {
      socket.serverEmit('user:typing', { chatId: 'c1', userId: 'bob' });
      socket.serverEmit('user:typing', { chatId: 'c1', userId: 'me' });
      socket.serverEmit('user:typing', { chatId: 'c2', userId: 'eve' });
      socket.serverEmit('message:ai-generating', { chatId: 'c1', isGenerating: true });
    });
    expect(state()).toMatchObject({ typingUserIds: ['bob'], isAssistantThinking: true });
    act(() => vi.advanceTimersByTime(5000));
    expect(state().typingUserIds).toEqual([]);
  });

  it('forgets everything and unsubscribes on losing the connection or switching chats', () => {
    const { socket, state, rerender } = mount('c1');
    act(() => socket.serverEmit('user:typing', { chatId: 'c1', userId: 'bob' }));
    act(() => socket.serverEmit('disconnect', 'transport close'));
    expect(state().typingUserIds).toEqual([]);
    expect(socket.listenerCount('user:typing')).toBe(0);
    act(() => socket.serverEmit('connect'));
    act(() => socket.serverEmit('user:typing', { chatId: 'c1', userId: 'bob' }));
    rerender('c2');
    expect(state().typingUserIds).toEqual([]);
    expect(socket.listenerCount('user:typing')).toBe(1);
  });
});
