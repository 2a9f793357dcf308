import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import type { RuntimeKind } from '../../foundation/runtime';
import { loadMessagingForCalls, type Chat, type MessagingForCalls } from '../../messaging';
import { setMessagingLink } from '../messagingLink';
import { initialCallState, useCallStore } from '../store/callStore';
import { CallRouteScreen } from './CallRouteScreen';

const runtime = vi.hoisted(() => ({ kind: 'web' as RuntimeKind }));
vi.mock('../../foundation/runtime', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../foundation/runtime')>();
  return { ...original, useRuntime: () => original.runtimeFlags(runtime.kind) };
});

let messaging: MessagingForCalls;
beforeAll(async () => {
  messaging = await loadMessagingForCalls();
  setMessagingLink(messaging);
});
afterEach(cleanup);

let location = '';
function Probe() {
  const current = useLocation();
  location = current.pathname;
  return null;
}

function open(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Probe />
      <Routes>
        <Route path="/chats/:chatId/call" element={<CallRouteScreen />} />
        <Route path="/chats//call" element={<CallRouteScreen />} />
        <Route path="*" element={null} />
      </Routes>
    </MemoryRouter>,
  );
}

describe('"/chats/:chatId/call"', () => {
  it.each<[name: string, kind: RuntimeKind, path: string, target: string, chat: string | null]>([
    ['on the desktop: the chat thread', 'desktop', '/chats/a%20b/call', '/chats/thread/a%20b', 'a b'],
    ['on the web: the chat list', 'web', '/chats/c42/call', '/chats', 'c42'],
    ['on a phone: the chat list', 'mobile-android', '/chats/c42/call', '/chats', 'c42'],
    ['without a chat id: the chat list, nothing opened', 'desktop', '/chats//call', '/chats', null],
  ])('%s', async (_name, kind, path, target, chat) => {
    runtime.kind = kind;
    useCallStore.setState(initialCallState);
    const chats = ['a b', 'c42'].map((id) => ({ id, type: 'group', members: [], unreadCount: 0 }) as unknown as Chat);
    messaging.useChatStore.setState({ chats, selectedChat: null, selectedChatId: null });
    open(path);
    await waitFor(() => expect(location).toBe(target));
    expect(messaging.useChatStore.getState().selectedChatId).toBe(chat);
    expect([useCallStore.getState().surfaceMode, useCallStore.getState().surfaceChatId]).toEqual(
      chat ? ['fullscreen', chat] : ['hidden', null],
    );
  });
});
