import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import type { RuntimeKind } from '../../foundation/runtime';
import { applyLanguage } from '../../foundation/settings';
import { loadMessagingForCalls, type IncomingCallPrompt, type SocketContextValue } from '../../messaging';
import { ensureCallsTexts } from '../callsTexts';
import { setMessagingLink } from '../messagingLink';
import { IncomingCallPage } from './IncomingCallPage';

const runtime = vi.hoisted(() => ({ kind: 'desktop' as RuntimeKind }));
vi.mock('../../foundation/runtime', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../foundation/runtime')>();
  return { ...original, detectRuntime: () => runtime.kind };
});

const socket = {
  incomingCallPrompt: null as IncomingCallPrompt | null,
  incomingCallCountdown: 0,
  acceptIncomingCall: vi.fn(),
  declineIncomingCall: vi.fn(),
};

beforeAll(async () => {
  await applyLanguage('en');
  await ensureCallsTexts('en');
  const messaging = await loadMessagingForCalls();
  setMessagingLink({ ...messaging, useSocketContext: () => socket as unknown as SocketContextValue });
});

beforeEach(() => {
  vi.useFakeTimers();
  socket.incomingCallPrompt = null;
  socket.incomingCallCountdown = 0;
  socket.acceptIncomingCall.mockReset();
  socket.declineIncomingCall.mockReset();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

let location = '';
function Probe() {
  const current = useLocation();
  location = current.pathname;
  return null;
}

function open(query = '?callId=k1&chatId=c1&callerName=Bea') {
  render(
    <MemoryRouter initialEntries={[`/incoming-call${query}`]}>
      <Probe />
      <Routes>
        <Route path="/incoming-call" element={<IncomingCallPage />} />
        <Route path="*" element={<p>elsewhere</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

describe('the incoming-call screen', () => {
  it('without a prompt counts down from 30 itself and then gives way to the chat, declining nothing', () => {
    open();
    expect(screen.getByText('Bea')).toBeTruthy();
    expect(screen.getByText('Video call · 30s')).toBeTruthy();
    act(() => vi.advanceTimersByTime(10_000));
    expect(screen.getByText('Video call · 20s')).toBeTruthy();
    act(() => vi.advanceTimersByTime(20_000));
    expect(location).toBe('/chats/thread/c1');
    expect(socket.declineIncomingCall).not.toHaveBeenCalled();
    expect(socket.acceptIncomingCall).not.toHaveBeenCalled();
  });

  it("shows the prompt's caller and the provider's countdown", () => {
    socket.incomingCallPrompt = {
      callId: 'k2',
      chatId: 'c2',
      actorUserId: 'u2',
      actorName: 'Dan',
      actorUsername: 'dan',
      actorAvatar: '/dan.png',
    };
    socket.incomingCallCountdown = 12;
    open('');
    expect(screen.getByText('Dan')).toBeTruthy();
    expect(screen.getByText('Video call · 12s')).toBeTruthy();
  });

  it('names an unnamed caller "Incoming call"', () => {
    open('?callId=k1&chatId=c1');
    expect(screen.getByRole('heading').textContent).toBe('Incoming call');
  });

  it.each<[name: string, kind: RuntimeKind, target: string]>([
    ['on the desktop', 'desktop', '/chats/thread/c1'],
    ['on the web', 'web', '/chats'],
  ])('accepts once %s and opens the chat route', (_name, kind, target) => {
    runtime.kind = kind;
    open();
    const accept = screen.getByRole('button', { name: 'Accept' });
    fireEvent.click(accept);
    fireEvent.click(accept);
    expect(socket.acceptIncomingCall).toHaveBeenCalledTimes(1);
    expect(socket.acceptIncomingCall.mock.calls[0][0]).toMatchObject({ callId: 'k1', chatId: 'c1', actorName: 'Bea' });
    expect(location).toBe(target);
  });

  it('declines once with the call id and leaves for the chat list', () => {
    runtime.kind = 'desktop';
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Decline' }));
    expect(socket.declineIncomingCall).toHaveBeenCalledWith({ callId: 'k1' });
    expect(location).toBe('/chats');
    act(() => vi.advanceTimersByTime(60_000));
    expect(socket.declineIncomingCall).toHaveBeenCalledTimes(1);
    expect(socket.acceptIncomingCall).not.toHaveBeenCalled();
  });
});
