import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createOrGetChatCallSession, getActiveCallForChat, issueJoinToken } from '../api/callApi';
import { initialCallState, useCallStore } from '../store/callStore';
import { useHeldCall } from './useHeldCall';

vi.mock('../api/callApi', () => ({
  createOrGetChatCallSession: vi.fn(),
  getActiveCallForChat: vi.fn(),
  issueJoinToken: vi.fn(),
  endCallSession: vi.fn(),
  getCallSession: vi.fn(),
  getTurnCredentials: vi.fn(),
}));

const NEW_CALL = { id: 'call-new', chatId: 'chat-1' };

beforeEach(() => {
  vi.mocked(getActiveCallForChat).mockReset().mockResolvedValue({ success: true, data: null });
  vi.mocked(createOrGetChatCallSession).mockReset().mockResolvedValue({ success: true, data: NEW_CALL });
  vi.mocked(issueJoinToken).mockReset().mockResolvedValue({ success: true, data: 'token' });
  useCallStore.setState({ ...initialCallState });
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe('useHeldCall', () => {
  it('two views of a chat without a call start one call between them', async () => {
    const first = renderHook(() => useHeldCall('chat-1'));
    const second = renderHook(() => useHeldCall('chat-1'));
    await settle();
    expect(createOrGetChatCallSession).toHaveBeenCalledTimes(1);
    expect(first.result.current.call).toEqual(NEW_CALL);
    expect(second.result.current.call).toEqual(NEW_CALL);
  });

  it.each([
    { name: 'a live call of the chat is used as it is', state: 'connected' as const, lookups: 0 },
    { name: 'an ended call of the chat makes way for a new one', state: 'ended' as const, lookups: 1 },
  ])('$name', async ({ state, lookups }) => {
    useCallStore.setState({ currentCall: { id: 'call-old', chatId: 'chat-1' }, state });
    renderHook(() => useHeldCall('chat-1'));
    await settle();
    expect(getActiveCallForChat).toHaveBeenCalledTimes(lookups);
  });

  it('shows why a call could not be started', async () => {
    vi.mocked(createOrGetChatCallSession).mockResolvedValue({
      success: false,
      error: 'Chat not found',
      data: NEW_CALL,
    });
    const { result } = renderHook(() => useHeldCall('chat-1'));
    await settle();
    expect(result.current).toEqual({ call: null, startError: 'Chat not found' });
  });
});
