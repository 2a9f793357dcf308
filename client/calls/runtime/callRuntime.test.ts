import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { IncomingCallPrompt } from '../../messaging';
import type { RuntimeKind } from '../../foundation/runtime';
import type { CallActorUser } from '../callEvents';
import { initialCallState, useCallStore, type CallSession, type CallStoreState } from '../store/callStore';
import { createCallRuntime, OTHER_PARTY_ENDED_TEXT, type CallRuntime, type PageFacts } from './callRuntime';

const api = vi.hoisted(() => ({ endCallSession: vi.fn() }));
vi.mock('../api/callApi', () => api);

const ME = 'me';
const session = (id: string, chatId: string): CallSession => ({ id, chatId });

interface Harness {
  runtime: CallRuntime;
  page: PageFacts;
  prompt(): IncomingCallPrompt | null;
  countdown(): number;
  ringsStarted: number;
  ringStops: ReturnType<typeof vi.fn>;
  emitMissed: ReturnType<typeof vi.fn>;
  toast: ReturnType<typeof vi.fn>;
  selectChat: ReturnType<typeof vi.fn>;
  fetchUser: ReturnType<typeof vi.fn>;
  endCallSession: ReturnType<typeof vi.fn>;
  native: Record<
    'dismissNotification' | 'stopAlert' | 'releasePresentation' | 'clearInitialAction',
    ReturnType<typeof vi.fn>
  >;
}

function harness(page: Partial<PageFacts> = {}, member?: CallActorUser): Harness {
  let shown: { prompt: IncomingCallPrompt | null; countdown: number } = { prompt: null, countdown: 0 };
  const h = {
    page: { userId: ME, pathname: '/wallet', selectedChatId: null, runtime: 'web' as RuntimeKind, ...page },
    prompt: () => shown.prompt,
    countdown: () => shown.countdown,
    ringsStarted: 0,
    ringStops: vi.fn(),
    emitMissed: vi.fn(),
    toast: vi.fn(),
    selectChat: vi.fn(),
    fetchUser: vi.fn(() => new Promise<CallActorUser>(() => undefined)),
    endCallSession: vi.fn(() => Promise.resolve({ success: true })),
    native: {
      dismissNotification: vi.fn(() => Promise.resolve()),
      stopAlert: vi.fn(() => Promise.resolve()),
      releasePresentation: vi.fn(() => Promise.resolve()),
      clearInitialAction: vi.fn(() => Promise.resolve()),
    },
  } as Omit<Harness, 'runtime'>;
  const runtime = createCallRuntime({
    store: () => useCallStore.getState(),
    page: () => h.page,
    chatMember: () => member,
    selectChat: h.selectChat,
    emitMissed: h.emitMissed,
    showPrompt: (prompt, countdown) => {
      shown = { prompt, countdown };
    },
    startRing: () => {
      h.ringsStarted += 1;
      return h.ringStops;
    },
    fetchUser: h.fetchUser,
    endCallSession: h.endCallSession,
    toast: h.toast,
    t: (key) => `t:${key}`,
    native: h.native,
  });
  return Object.assign(h, { runtime }) as Harness;
}

function started(call: CallSession, actorUserId = 'u2', actorUser: CallActorUser | null = { displayName: 'Bea' }) {
  return ['call:session-started', { session: call, chatId: call.chatId, actorUserId, actorUser }] as const;
}

/** The store in the middle of a call in chat c1. */
const inCallElsewhere: Partial<CallStoreState> = {
  currentCall: session('call-A', 'c1'),
  participants: ['me', 'u3'],
  state: 'connected',
  surfaceMode: 'floating',
  surfaceChatId: 'c1',
};

beforeEach(() => {
  vi.useFakeTimers();
  useCallStore.setState(initialCallState);
  api.endCallSession.mockReset().mockResolvedValue({ success: true, data: null });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a call starting', () => {
  it("in the caller's own client: the store takes it, nobody is rung", () => {
    const h = harness();
    h.runtime.handleEvent(...started(session('call-1', 'c2'), ME));
    expect(useCallStore.getState()).toMatchObject({ currentCall: session('call-1', 'c2'), state: 'ringing' });
    expect(h.prompt()).toBeNull();
    expect(h.ringsStarted).toBe(0);
  });

  it.each<
    [name: string, runtime: RuntimeKind, pathname: string, selected: string | null, surface: boolean, prompt: boolean]
  >([
    ['in the viewed chat on the desktop: the surface opens', 'desktop', '/chats/thread/c2', 'c2', true, false],
    ['in the chat selected on the chat list (web)', 'web', '/chats', 'c2', true, false],
    ['in the viewed chat on a phone: nothing more', 'mobile-android', '/chats', 'c2', false, false],
    ['in another chat than the viewed one: a prompt', 'desktop', '/chats/thread/c9', 'c9', false, true],
    ['with the chat selected but the user elsewhere: a prompt', 'desktop', '/wallet', 'c2', false, true],
    ['on a route that only starts like the chats: a prompt', 'web', '/chatsroom', 'c2', false, true],
  ])('%s', (_name, runtime, pathname, selected, surface, prompt) => {
    const h = harness({ runtime, pathname, selectedChatId: selected });
    h.runtime.handleEvent(...started(session('call-1', 'c2')));
    expect(useCallStore.getState().currentCall).toEqual(session('call-1', 'c2'));
    expect(useCallStore.getState().surfaceMode).toBe(surface ? 'fullscreen' : 'hidden');
    expect(h.prompt() !== null).toBe(prompt);
    expect(h.ringsStarted).toBe(prompt ? 1 : 0);
  });

  it('without a session is ignored', () => {
    const h = harness();
    h.runtime.handleEvent('call:session-started', { chatId: 'c2', actorUserId: 'u2' });
    expect(useCallStore.getState().currentCall).toBeNull();
    expect(h.prompt()).toBeNull();
  });
});

describe('the prompt left alone', () => {
  it('expires after 30 s: one "call:missed", the toast, the ring stopped', () => {
    const h = harness();
    h.runtime.handleEvent(...started(session('call-1', 'c2')));
    expect(h.countdown()).toBe(30);
    vi.advanceTimersByTime(10_000);
    expect(h.countdown()).toBe(20);
    vi.advanceTimersByTime(19_999);
    expect(h.emitMissed).not.toHaveBeenCalled();
    expect(h.ringStops).not.toHaveBeenCalled();

    vi.advanceTimersByTime(1);
    expect(h.emitMissed).toHaveBeenCalledTimes(1);
    expect(h.emitMissed).toHaveBeenCalledWith({ callId: 'call-1', chatId: 'c2' });
    expect(h.toast).toHaveBeenCalledWith('t:calls.missedCall', 'info', 4000);
    expect(h.ringStops).toHaveBeenCalledTimes(1);
    expect(h.prompt()).toBeNull();

    vi.advanceTimersByTime(60_000);
    expect(h.emitMissed).toHaveBeenCalledTimes(1);
    expect(h.toast).toHaveBeenCalledTimes(1);
  });

  it('whose caller name is refreshed at 10 s rings for 30 s from the refresh', async () => {
    const h = harness();
    let answer: (user: CallActorUser) => void = () => undefined;
    h.fetchUser.mockReturnValueOnce(new Promise<CallActorUser>((resolve) => (answer = resolve)));
    h.runtime.handleEvent(...started(session('call-1', 'c2'), 'u2', null));
    expect(h.fetchUser).toHaveBeenCalledWith('u2');
    expect(h.prompt()?.actorName).toBe('t:calls.unknownCaller');

    vi.advanceTimersByTime(10_000);
    answer({ displayName: 'Bea Smith', username: 'bea', avatar: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.prompt()).toMatchObject({ actorName: 'Bea Smith', actorUsername: 'bea', callId: 'call-1' });
    expect(h.countdown()).toBe(30);
    expect(h.ringsStarted).toBe(2);
    expect(h.ringStops).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(29_999);
    expect(h.emitMissed).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(h.emitMissed).toHaveBeenCalledTimes(1);
    expect(h.ringStops).toHaveBeenCalledTimes(2);
  });

  it('keeps a newer call’s prompt when a late caller name arrives for the older one', async () => {
    const h = harness();
    let answer: (user: CallActorUser) => void = () => undefined;
    h.fetchUser.mockReturnValueOnce(new Promise<CallActorUser>((resolve) => (answer = resolve)));
    h.runtime.handleEvent(...started(session('call-1', 'c2'), 'u2', null));
    h.runtime.handleEvent(...started(session('call-2', 'c3'), 'u4', { displayName: 'Dan' }));
    answer({ displayName: 'Bea' });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.prompt()).toMatchObject({ callId: 'call-2', actorName: 'Dan' });
  });
});

describe('declining', () => {
  it.each<[name: string, target: { callId: string } | undefined, source: string]>([
    ['the prompt', undefined, 'socket_context_decline_prompt'],
    ['an explicit call', { callId: 'call-1' }, 'socket_context_decline_override'],
  ])('%s ends the session, clears the store and says "Call rejected"', async (_name, target, source) => {
    const h = harness();
    h.runtime.handleEvent(...started(session('call-1', 'c2')));
    await h.runtime.decline(target);
    expect(h.endCallSession).toHaveBeenCalledWith('call-1', source);
    expect(useCallStore.getState()).toMatchObject({ currentCall: null, state: 'idle' });
    expect(h.toast).toHaveBeenCalledWith('t:calls.callRejected', 'info', 3000);
    expect(h.prompt()).toBeNull();
    expect(h.ringStops).toHaveBeenCalled();
    expect(h.native.stopAlert).toHaveBeenCalledWith('call-1');
    expect(h.native.dismissNotification).toHaveBeenCalledWith('call-1');
    expect(h.native.releasePresentation).toHaveBeenCalled();
    vi.advanceTimersByTime(60_000);
    expect(h.emitMissed).not.toHaveBeenCalled();
  });

  it('with no call to name only says "Call rejected"', async () => {
    const h = harness();
    await h.runtime.decline();
    expect(h.endCallSession).not.toHaveBeenCalled();
    expect(h.toast).toHaveBeenCalledWith('t:calls.callRejected', 'info', 3000);
  });

  it('goes through when the service fails to end the session', async () => {
    const h = harness();
    h.endCallSession.mockRejectedValueOnce(new Error('offline'));
    h.runtime.handleEvent(...started(session('call-1', 'c2')));
    await h.runtime.decline();
    expect(h.prompt()).toBeNull();
    expect(h.toast).toHaveBeenCalledWith('t:calls.callRejected', 'info', 3000);
  });
});

describe('accepting', () => {
  it('selects the chat and opens its call full screen', async () => {
    const h = harness();
    h.runtime.handleEvent(...started(session('call-1', 'c2')));
    await h.runtime.accept();
    expect(h.selectChat).toHaveBeenCalledWith('c2');
    expect(useCallStore.getState()).toMatchObject({ surfaceMode: 'fullscreen', surfaceChatId: 'c2' });
    expect(h.prompt()).toBeNull();
    expect(h.ringStops).toHaveBeenCalledTimes(1);
    expect(h.native.stopAlert).toHaveBeenCalledWith('call-1');
    expect(api.endCallSession).not.toHaveBeenCalled();
  });

  it('without a chat id does nothing', async () => {
    const h = harness();
    await h.runtime.accept({ callId: 'call-1', chatId: '' });
    expect(h.selectChat).not.toHaveBeenCalled();
    expect(useCallStore.getState().surfaceMode).toBe('hidden');
  });
});

describe('a call from someone else while another chat’s call goes on', () => {
  function busy() {
    useCallStore.setState(inCallElsewhere);
    // Even looking at the new call's chat, the user is asked first.
    const h = harness({ runtime: 'desktop', pathname: '/chats/thread/c2', selectedChatId: 'c2' });
    h.runtime.handleEvent(...started({ id: 'call-B', chatId: 'c2', kind: 'video' }));
    return h;
  }

  it('only raises the prompt', () => {
    const h = busy();
    expect(useCallStore.getState()).toMatchObject(inCallElsewhere);
    expect(h.prompt()).toMatchObject({ callId: 'call-B', chatId: 'c2' });
  });

  it('accepted: ends the current call first, then takes the new one and opens it', async () => {
    const h = busy();
    await h.runtime.accept();
    expect(api.endCallSession).toHaveBeenCalledWith('call-A', 'call_store_end_current_call');
    expect(useCallStore.getState()).toMatchObject({
      currentCall: { id: 'call-B', chatId: 'c2', kind: 'video' },
      state: 'ringing',
      surfaceMode: 'fullscreen',
      surfaceChatId: 'c2',
    });
    expect(h.selectChat).toHaveBeenCalledWith('c2');
  });

  it('declined: the current call is left alone', async () => {
    const h = busy();
    await h.runtime.decline();
    expect(h.endCallSession).toHaveBeenCalledWith('call-B', 'socket_context_decline_prompt');
    expect(api.endCallSession).not.toHaveBeenCalled();
    expect(useCallStore.getState()).toMatchObject(inCallElsewhere);
    expect(h.toast).toHaveBeenCalledWith('t:calls.callRejected', 'info', 3000);
  });

  it.each<[string, CallStoreState['state']]>([
    ['ended', 'ended'],
    ['failed', 'failed'],
  ])('a finished (%s) call elsewhere does not hold the new one back', (_name, state) => {
    useCallStore.setState({ ...inCallElsewhere, state });
    const h = harness();
    h.runtime.handleEvent(...started(session('call-B', 'c2')));
    expect(useCallStore.getState().currentCall?.id).toBe('call-B');
  });
});

describe('a call ending', () => {
  it.each<[name: string, actor: string, toast: boolean]>([
    ['by the other user: the fixed toast', 'u2', true],
    ['by the user: no toast', ME, false],
  ])('%s', (_name, actor, toast) => {
    useCallStore.setState(inCallElsewhere);
    const h = harness();
    h.runtime.handleEvent('call:session-ended', { session: session('call-A', 'c1'), actorUserId: actor });
    expect(useCallStore.getState()).toMatchObject({ currentCall: session('call-A', 'c1'), state: 'ended' });
    if (toast) expect(h.toast).toHaveBeenCalledWith(OTHER_PARTY_ENDED_TEXT, 'info', 4000);
    else expect(h.toast).not.toHaveBeenCalled();
    expect(h.native.releasePresentation).toHaveBeenCalled();
    expect(h.native.stopAlert).toHaveBeenCalledWith('call-A');
    expect(h.native.dismissNotification).toHaveBeenCalledWith('call-A');
  });

  it('of another session leaves the store but clears that session’s prompt', () => {
    useCallStore.setState(inCallElsewhere);
    const h = harness();
    h.runtime.handleEvent(...started(session('call-B', 'c2')));
    const before = useCallStore.getState();
    h.runtime.handleEvent('call:session-ended', { session: session('call-B', 'c2'), actorUserId: 'u2' });
    expect(useCallStore.getState()).toBe(before);
    expect(h.prompt()).toBeNull();
    expect(h.ringStops).toHaveBeenCalled();
    expect(h.toast).not.toHaveBeenCalled();
    vi.advanceTimersByTime(60_000);
    expect(h.emitMissed).not.toHaveBeenCalled();
  });
});

describe('participants and media of a call', () => {
  it.each<[name: string, event: string, payload: object]>([
    ['a sync', 'call:participants-sync', { participants: ['u9', 'u8'] }],
    ['a join', 'call:participant-joined', { participants: ['u9', 'u8'] }],
    ['a leave', 'call:participant-left', { participants: ['u9'] }],
    ['a media state', 'call:media-state', { userId: 'u3', audioMuted: true, videoMuted: true }],
  ])('%s of another call is ignored', (_name, event, payload) => {
    useCallStore.setState(inCallElsewhere);
    const h = harness();
    const before = useCallStore.getState();
    h.runtime.handleEvent(event, { ...payload, callId: 'call-Z' });
    expect(useCallStore.getState()).toBe(before);
  });

  it('of the current call are applied', () => {
    useCallStore.setState({ ...inCallElsewhere, participants: [], state: 'ringing' });
    const h = harness();
    h.runtime.handleEvent('call:participant-joined', { callId: 'call-A', participants: ['u3', 'me', 'me'] });
    h.runtime.handleEvent('call:media-state', { callId: 'call-A', userId: 'u3', audioMuted: true, videoMuted: false });
    expect(useCallStore.getState()).toMatchObject({
      participants: ['me', 'u3'],
      state: 'connected',
      peerMediaStates: { u3: { audioMuted: true, videoMuted: false } },
    });
  });
});
