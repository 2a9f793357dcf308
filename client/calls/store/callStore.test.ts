import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HttpError } from '../../foundation/http';
import { initialCallState, useCallStore, type CallSession, type CallStoreState } from './callStore';

const api = vi.hoisted(() => ({
  createOrGetChatCallSession: vi.fn(),
  getActiveCallForChat: vi.fn(),
  issueJoinToken: vi.fn(),
  endCallSession: vi.fn(),
}));
vi.mock('../api/callApi', () => api);

const store = () => useCallStore.getState();
const session = (id: string, chatId: string): CallSession => ({ id, chatId, startedBy: 'u9' });
const ok = <T>(data: T) => ({ success: true, data });

function httpFailure(body: unknown): HttpError {
  return new HttpError('ERR_BAD_RESPONSE', { method: 'POST', url: '/calls' }, {
    status: 500,
    data: body,
  } as never);
}

/** A store in the middle of a call in chat c1. */
const inCall: Partial<CallStoreState> = {
  currentCall: session('call-1', 'c1'),
  joinToken: 'tok',
  participants: ['u1', 'u2'],
  surfaceMode: 'floating',
  surfaceChatId: 'c1',
  peerMediaStates: { u2: { audioMuted: true, videoMuted: false } },
  audioMuted: true,
  videoMuted: true,
  state: 'connected',
};

const resetFields = {
  currentCall: null,
  joinToken: null,
  participants: [],
  surfaceMode: 'hidden',
  surfaceChatId: null,
  peerMediaStates: {},
  audioMuted: false,
  videoMuted: false,
  error: null,
};

beforeEach(() => {
  useCallStore.setState(initialCallState);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('starting a call', () => {
  it('takes the session and its token and rings', async () => {
    api.createOrGetChatCallSession.mockResolvedValueOnce(ok(session('call-7', 'c7')));
    api.issueJoinToken.mockResolvedValueOnce(ok({ token: 'opaque' }));
    useCallStore.setState({ participants: ['old'] });
    const starting = store().createOrJoinChatCall('c7');
    expect(store()).toMatchObject({ state: 'connecting', loading: true });
    await expect(starting).resolves.toEqual(session('call-7', 'c7'));
    expect(api.issueJoinToken).toHaveBeenCalledWith('call-7');
    expect(store()).toMatchObject({
      currentCall: session('call-7', 'c7'),
      joinToken: { token: 'opaque' },
      participants: [],
      surfaceChatId: 'c7',
      state: 'ringing',
      loading: false,
      error: null,
    });
  });

  it.each<[name: string, failure: () => unknown, text: string]>([
    ["the service's error field", () => httpFailure({ success: false, error: 'chat is closed' }), 'chat is closed'],
    ['else the exception message', () => new Error('network down'), 'network down'],
    ['else the fixed text', () => 'nothing usable', 'Failed to start call session'],
  ])('fails with %s, state "failed", rethrown', async (_name, failure, text) => {
    const thrown = failure();
    api.createOrGetChatCallSession.mockRejectedValueOnce(thrown);
    await expect(store().createOrJoinChatCall('c7')).rejects.toBe(thrown);
    expect(store()).toMatchObject({ state: 'failed', error: text, loading: false, currentCall: null });
  });

  it('fails when the token request fails after the session was made', async () => {
    api.createOrGetChatCallSession.mockResolvedValueOnce(ok(session('call-7', 'c7')));
    api.issueJoinToken.mockRejectedValueOnce(httpFailure({ error: 'not a member' }));
    await expect(store().createOrJoinChatCall('c7')).rejects.toThrow();
    expect(store()).toMatchObject({ state: 'failed', error: 'not a member', currentCall: null });
  });
});

describe('loading the active call of a chat', () => {
  it('takes a running session', async () => {
    api.getActiveCallForChat.mockResolvedValueOnce(ok(session('call-2', 'c2')));
    await expect(store().loadActiveCallForChat('c2')).resolves.toEqual(session('call-2', 'c2'));
    expect(store()).toMatchObject({ currentCall: session('call-2', 'c2'), participants: [], surfaceChatId: 'c2' });
    expect(store().state).toBe('ringing');
  });

  it("leaves another chat's call alone when this chat has none", async () => {
    useCallStore.setState(inCall);
    api.getActiveCallForChat.mockResolvedValueOnce(ok(null));
    await expect(store().loadActiveCallForChat('c2')).resolves.toBeNull();
    expect(store()).toMatchObject({ ...inCall, loading: false });
  });

  it("resets this chat's finished call when the chat has none", async () => {
    useCallStore.setState(inCall);
    api.getActiveCallForChat.mockResolvedValueOnce(ok(undefined));
    await store().loadActiveCallForChat('c1');
    expect(store()).toMatchObject({
      currentCall: null,
      joinToken: null,
      participants: [],
      peerMediaStates: {},
      state: 'idle',
      loading: false,
    });
    // The surface is the user's to close.
    expect(store().surfaceMode).toBe('floating');
  });

  it('fails with "Failed to load active call"', async () => {
    api.getActiveCallForChat.mockRejectedValueOnce(undefined);
    await expect(store().loadActiveCallForChat('c2')).rejects.toBeUndefined();
    expect(store()).toMatchObject({ error: 'Failed to load active call', loading: false });
  });
});

describe('refreshing the join token', () => {
  it('stores the new token', async () => {
    api.issueJoinToken.mockResolvedValueOnce(ok('fresh'));
    await store().refreshJoinToken('call-1');
    expect(store()).toMatchObject({ joinToken: 'fresh', loading: false });
  });

  it('fails with "Failed to refresh call token"', async () => {
    api.issueJoinToken.mockRejectedValueOnce({});
    await expect(store().refreshJoinToken('call-1')).rejects.toEqual({});
    expect(store().error).toBe('Failed to refresh call token');
  });
});

describe('ending the current call', () => {
  it.each<[name: string, reason: Parameters<ReturnType<typeof store>['endCurrentCall']>[0], source: string]>([
    ['without a reason the store names itself', undefined, 'call_store_end_current_call'],
    ['with a reason it passes it on', 'manual_hangup', 'manual_hangup'],
  ])('%s, then resets', async (_name, reason, source) => {
    useCallStore.setState(inCall);
    api.endCallSession.mockResolvedValueOnce(ok(null));
    await store().endCurrentCall(reason);
    expect(api.endCallSession).toHaveBeenCalledWith('call-1', source);
    expect(store()).toMatchObject({ ...resetFields, state: 'ended', loading: false });
  });

  it('resets at once without a call, asking nothing', async () => {
    useCallStore.setState({ surfaceMode: 'fullscreen', surfaceChatId: 'c1', audioMuted: true });
    await store().endCurrentCall();
    expect(api.endCallSession).not.toHaveBeenCalled();
    expect(store()).toMatchObject({ ...resetFields, state: 'ended' });
  });

  it('keeps the call when the service refuses, with "Failed to end call session"', async () => {
    useCallStore.setState(inCall);
    api.endCallSession.mockRejectedValueOnce(null);
    await expect(store().endCurrentCall()).rejects.toBeNull();
    expect(store()).toMatchObject({ ...inCall, error: 'Failed to end call session', loading: false });
  });
});

describe('the call surface', () => {
  type Step = (s: ReturnType<typeof store>) => void;
  it.each<[name: string, before: Partial<CallStoreState>, step: Step, mode: string, chat: string | null]>([
    ['opening defaults to full screen', {}, (s) => s.openCallSurface('c1'), 'fullscreen', 'c1'],
    ['opening "hidden" opens full screen', {}, (s) => s.openCallSurface('c1', 'hidden'), 'fullscreen', 'c1'],
    ['opening floating', {}, (s) => s.openCallSurface('c3', 'floating'), 'floating', 'c3'],
    ['"hidden" clears the chat', inCall, (s) => s.setCallSurfaceMode('hidden'), 'hidden', null],
    [
      'another mode keeps the chat',
      { ...inCall, surfaceChatId: 'c5' },
      (s) => s.setCallSurfaceMode('fullscreen'),
      'fullscreen',
      'c5',
    ],
    [
      "another mode without a chat takes the call's",
      { ...inCall, surfaceChatId: null, surfaceMode: 'hidden' },
      (s) => s.setCallSurfaceMode('floating'),
      'floating',
      'c1',
    ],
    ['no chat and no call', {}, (s) => s.setCallSurfaceMode('floating'), 'floating', null],
    ['closing', inCall, (s) => s.closeCallSurface(), 'hidden', null],
  ])('%s', (_name, before, step, mode, chat) => {
    useCallStore.setState(before);
    step(store());
    expect([store().surfaceMode, store().surfaceChatId]).toEqual([mode, chat]);
  });
});

describe('calls started and ended by the service', () => {
  it('a start overwrites the current call and rings', () => {
    useCallStore.setState({ ...inCall, error: 'old' });
    store().applyCallStarted(session('call-2', 'c2'));
    expect(store()).toMatchObject({
      currentCall: session('call-2', 'c2'),
      surfaceChatId: 'c2',
      state: 'ringing',
      error: null,
    });
  });

  it('an end of the current call resets, keeping the ended session', () => {
    useCallStore.setState(inCall);
    const ended = { ...session('call-1', 'c1'), endedAt: 'now' };
    store().applyCallEnded(ended);
    expect(store()).toMatchObject({ ...resetFields, currentCall: ended, state: 'ended' });
  });

  it('an end of another session changes nothing', () => {
    useCallStore.setState(inCall);
    const before = store();
    store().applyCallEnded(session('call-9', 'c9'));
    expect(store()).toBe(before);
  });

  it('an end with no current call records it as ended', () => {
    store().applyCallEnded(session('call-9', 'c9'));
    expect(store()).toMatchObject({ currentCall: session('call-9', 'c9'), state: 'ended' });
  });
});

describe('participants', () => {
  it('writes the normalised list and its state, then prunes media of those who left', () => {
    useCallStore.setState({
      ...inCall,
      participants: [],
      state: 'ringing',
      peerMediaStates: { b: { audioMuted: true, videoMuted: true } },
    });
    store().applyParticipantsSync(['b', 'a', 'a', '']);
    expect([store().participants, store().state]).toEqual([['a', 'b'], 'connected']);
    expect(store().peerMediaStates).toHaveProperty('b');

    store().applyParticipantLeft(['a']);
    expect([store().participants, store().state]).toEqual([['a'], 'ringing']);
    expect(store().peerMediaStates).toEqual({});
  });

  it.each<[name: string, apply: (list: string[]) => void]>([
    ['sync', (list) => store().applyParticipantsSync(list)],
    ['joined', (list) => store().applyParticipantJoined(list)],
    ['left', (list) => store().applyParticipantLeft(list)],
  ])('%s: an unchanged list and state write nothing', (_name, apply) => {
    useCallStore.setState({ ...inCall, participants: ['u1', 'u2'], state: 'connected' });
    const before = store();
    apply(['u2', 'u1']);
    expect(store()).toBe(before);
  });

  it('a joined list that matches but a state that does not is written', () => {
    useCallStore.setState({ ...inCall, participants: ['u1', 'u2'], state: 'connecting' });
    store().applyParticipantJoined(['u1', 'u2']);
    expect(store().state).toBe('connected');
  });
});

describe('flags', () => {
  it('records peer media, local mutes and the state', () => {
    store().applyPeerMediaState('u2', { audioMuted: true, videoMuted: false });
    store().setAudioMuted(true);
    store().setVideoMuted(true);
    store().setState('connected');
    expect(store()).toMatchObject({
      peerMediaStates: { u2: { audioMuted: true, videoMuted: false } },
      audioMuted: true,
      videoMuted: true,
      state: 'connected',
    });
    const before = store();
    store().setState('connected');
    expect(store()).toBe(before);
  });

  it('clear() resets to "idle"', () => {
    useCallStore.setState({ ...inCall, error: 'x' });
    store().clear();
    expect(store()).toMatchObject({ ...resetFields, state: 'idle' });
  });
});
