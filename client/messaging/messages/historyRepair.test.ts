import { describe, expect, it } from 'vitest';
import type { Message, MessageWire } from '../types';
import {
  REPAIR_ERRORS,
  answerRepairRequest,
  batchDigest,
  batchDigestText,
  buildRepairRequest,
  fnv1a32,
  normalizeBatchLimit,
  openRepairSession,
  receiveRepairItem,
  repairPeerFor,
  repairStartFor,
  selectRepairOffer,
  shouldStartRepair,
  type HistoryRepairBatch,
  type RepairSessions,
} from './historyRepair';
import type { ChatHistorySyncState } from './messageStore';

const base = Date.UTC(2024, 0, 1);
function msg(id: string, minute: number, extra: Partial<Message> = {}): Message {
  const createdAt = new Date(base + minute * 60_000);
  return { id, chatId: 'c1', userId: 'u1', content: id, createdAt, updatedAt: createdAt, ...extra };
}

describe('batch digest', () => {
  it.each([
    // Published FNV-1a 32-bit vectors (ASCII text: one code unit per character).
    ['empty text is the offset basis', '', '811c9dc5'],
    ['"a"', 'a', 'e40c292c'],
    ['"foobar"', 'foobar', 'bf9cf968'],
  ])('fnv1a32: %s', (_name, text, expected) => {
    expect(fnv1a32(text)).toBe(expected);
  });

  const ascii: MessageWire = {
    id: 'm1',
    chatId: 'c1',
    userId: 'u1',
    content: 'hi',
    createdAt: '2024-01-02T03:04:05.000Z',
    updatedAt: new Date('2024-01-02T03:04:05Z'),
    editedAt: null,
  };
  // A Cyrillic id with an emoji: the hash runs over UTF-16 code units, so the emoji counts as two.
  const nonAscii: MessageWire = {
    id: 'сообщение-😀',
    chatId: 'c1',
    userId: 'u1',
    content: 'x',
    createdAt: '2024-01-02T03:05:00Z',
    updatedAt: '2024-01-02T03:06:00Z',
    editedAt: '2024-01-02T03:06:00.000Z',
    deletedAt: 'not a date',
  };

  it('writes one line per message: id and the four times as ISO texts, empty when absent or invalid', () => {
    expect(batchDigestText([ascii, nonAscii])).toBe(
      'm1|2024-01-02T03:04:05.000Z|2024-01-02T03:04:05.000Z||\n' +
        'сообщение-😀|2024-01-02T03:05:00.000Z|2024-01-02T03:06:00.000Z|2024-01-02T03:06:00.000Z|',
    );
  });

  // Expected values computed independently from the rule (FNV-1a, basis 2166136261, prime 16777619,
  // over the UTF-16LE code units of the lines above).
  it.each([
    ['one ASCII message', [ascii], '738d15c5'],
    ['a non-ASCII id with a surrogate pair', [nonAscii], 'a8e223d8'],
    ['two messages joined by a line feed', [ascii, nonAscii], 'c835b980'],
  ])('digest of %s', (_name, messages, expected) => {
    expect(batchDigest(messages)).toBe(expected);
  });

  it('depends on message order', () => {
    expect(batchDigest([nonAscii, ascii])).not.toBe(batchDigest([ascii, nonAscii]));
  });
});

describe('normalizeBatchLimit', () => {
  it.each([
    [undefined, 50],
    [Number.NaN, 50],
    [Number.POSITIVE_INFINITY, 50],
    [0, 50],
    [0.5, 50],
    [-3, 50],
    ['20', 50],
    [1, 1],
    [20.9, 20],
  ])('%s → %s', (value, expected) => {
    expect(normalizeBatchLimit(value)).toBe(expected);
  });
});

describe('responder', () => {
  // Deliberately unsorted: the responder sorts by createdAt, then id.
  const window = [msg('d', 4), msg('a', 1), msg('c', 3), msg('b', 2), msg('e', 5)];
  const offered = (ranges: Parameters<typeof selectRepairOffer>[1]): string[] =>
    selectRepairOffer(window, ranges).map((m) => m.id);

  it.each([
    ['no ranges offers everything', [], ['a', 'b', 'c', 'd', 'e']],
    ['start to end inclusive', [{ startMessageId: 'b', endMessageId: 'd' }], ['b', 'c', 'd']],
    ['unknown start means the first message', [{ startMessageId: 'zz', endMessageId: 'b' }], ['a', 'b']],
    ['unknown end means the last message', [{ startMessageId: 'd', endMessageId: 'zz' }], ['d', 'e']],
    ['an end before the start offers nothing', [{ startMessageId: 'd', endMessageId: 'b' }], []],
    [
      'overlapping ranges give their union once, in order',
      [{ startMessageId: 'd' }, { startMessageId: 'a', endMessageId: 'b' }, { endMessageId: 'b' }],
      ['a', 'b', 'd', 'e'],
    ],
  ])('%s', (_name, ranges, expected) => {
    expect(offered(ranges)).toEqual(expected);
  });

  it('cuts the offer into digested batches, then completes', () => {
    const many = Array.from({ length: 120 }, (_, index) => msg(`m${String(index).padStart(3, '0')}`, index));
    const events = answerRepairRequest(buildRepairRequest({ chatId: 'c1', requestId: 'r1' }), many);
    expect(events.map((event) => event.event)).toEqual([
      'chat-history:batch',
      'chat-history:batch',
      'chat-history:batch',
      'chat-history:complete',
    ]);
    const batches = events.slice(0, 3).map((event) => event.payload as HistoryRepairBatch);
    expect(batches.map((batch) => [batch.batchId, batch.messages.length, batch.hasMore])).toEqual([
      ['r1:batch:1', 50, true],
      ['r1:batch:2', 50, true],
      ['r1:batch:3', 20, false],
    ]);
    for (const batch of batches) expect(batch.batchHash).toBe(batchDigest(batch.messages));
    expect(typeof batches[0].messages[0].createdAt).toBe('string');
  });

  it('cancels with "no_local_messages" when it has nothing to offer', () => {
    expect(answerRepairRequest(buildRepairRequest({ chatId: 'c1', requestId: 'r1' }), [])).toEqual([
      { event: 'chat-history:cancel', payload: { chatId: 'c1', requestId: 'r1', reason: 'no_local_messages' } },
    ]);
  });

  it('refuses another protocol version', () => {
    const request = { ...buildRepairRequest({ chatId: 'c1', requestId: 'r1' }), protocolVersion: 2 };
    expect(() => answerRepairRequest(request, window)).toThrow(REPAIR_ERRORS.unsupportedVersion);
  });
});

describe('requester', () => {
  const peerWindow = [msg('a', 1), msg('b', 2), msg('c', 3)];
  const [batch] = answerRepairRequest(buildRepairRequest({ chatId: 'c1', requestId: 'r1', batchLimit: 2 }), peerWindow)
    .filter((event) => event.event === 'chat-history:batch')
    .map((event) => event.payload as HistoryRepairBatch);

  function sessionsWithRequest(): RepairSessions {
    const sessions: RepairSessions = new Map();
    openRepairSession(sessions, buildRepairRequest({ chatId: 'c1', requestId: 'r1', batchLimit: 2 }));
    return sessions;
  }

  it('applies a good batch and counts it', () => {
    const sessions = sessionsWithRequest();
    const outcome = receiveRepairItem(sessions, { kind: 'batch', batch });
    expect(outcome.error).toBeNull();
    expect(outcome.apply?.messages.map((m) => m.id)).toEqual(['a', 'b']);
    expect(outcome.apply?.messages[0].createdAt).toBeInstanceOf(Date);
    expect(sessions.get('r1')).toMatchObject({
      status: 'receiving',
      receivedBatchIds: ['r1:batch:1'],
      receivedMessageCount: 2,
    });
  });

  it('counts the same batch id once', () => {
    const sessions = sessionsWithRequest();
    receiveRepairItem(sessions, { kind: 'batch', batch });
    const second = receiveRepairItem(sessions, { kind: 'batch', batch });
    expect(second.apply).toBeNull();
    expect(sessions.get('r1')?.receivedMessageCount).toBe(2);
  });

  it.each([
    [
      'a tampered message',
      { ...batch, messages: [{ ...batch.messages[0], updatedAt: '2030-01-01T00:00:00.000Z' }, batch.messages[1]] },
      REPAIR_ERRORS.integrity,
    ],
    ['another chat', { ...batch, chatId: 'other' }, REPAIR_ERRORS.foreignBatch],
    ['another protocol version', { ...batch, protocolVersion: 2 }, REPAIR_ERRORS.unsupportedVersion],
    [
      'a message of another chat',
      { ...batch, messages: [batch.messages[0], { ...batch.messages[1], chatId: 'c9' }] },
      REPAIR_ERRORS.foreignBatch,
    ],
  ])('drops a batch with %s', (_name, bad, error) => {
    const sessions = sessionsWithRequest();
    const outcome = receiveRepairItem(sessions, { kind: 'batch', batch: bad });
    expect(outcome).toEqual({ apply: null, error });
    expect(sessions.get('r1')?.receivedBatchIds).toEqual([]);
  });

  it('starts a session from a batch it did not ask for, completing on the last batch', () => {
    const sessions: RepairSessions = new Map();
    const last = { ...batch, hasMore: false };
    expect(receiveRepairItem(sessions, { kind: 'batch', batch: last }).apply).not.toBeNull();
    expect(sessions.get('r1')).toMatchObject({ status: 'completed', sentRanges: [] });
  });

  it('completes on "complete" and forgets on "cancel"', () => {
    const sessions = sessionsWithRequest();
    receiveRepairItem(sessions, { kind: 'complete', chatId: 'c1', requestId: 'r1' });
    expect(sessions.get('r1')?.status).toBe('completed');
    receiveRepairItem(sessions, { kind: 'cancel', chatId: 'c1', requestId: 'r1', reason: 'no_local_messages' });
    expect(sessions.has('r1')).toBe(false);
  });
});

describe('starting a repair', () => {
  const member = (userId: string, status?: string) => ({
    id: `m-${userId}`,
    chatId: 'c1',
    userId,
    role: 'member',
    joinedAt: '',
    user: { id: userId, username: userId, status },
  });

  it.each([
    ['the first other member online', [member('me', 'online'), member('u2'), member('u3', 'online')], false, 'u3'],
    ['else the first other member', [member('me'), member('u2', 'offline'), member('u3')], false, 'u2'],
    ['none in an encrypted chat', [member('me'), member('u2', 'online')], true, null],
    ['none when alone', [member('me')], false, null],
  ])('peer: %s', (_name, members, e2eeEnabled, expected) => {
    expect(repairPeerFor({ members, e2eeEnabled }, 'me')?.userId ?? null).toBe(expected);
  });

  const state = (trigger: string, status: 'scheduled' | 'cooldown' = 'scheduled'): ChatHistorySyncState => ({
    chatId: 'c1',
    protocolVersion: 1,
    status,
    trigger,
    scheduledAt: 0,
    nextEligibleAt: 15_000,
    attemptCount: 1,
    messageCount: 0,
  });
  const ready = { connected: true, e2eeEnabled: false, hasPeer: true };

  it.each([
    ['empty response with an empty window', state('empty-server-response'), 0, true],
    ['empty response but the window filled meanwhile', state('empty-server-response'), 3, false],
    ['regression with messages', state('server-history-regression'), 3, true],
    ['regression with an empty window', state('server-history-regression'), 0, false],
    ['chat-open never starts one by itself', state('chat-open'), 3, false],
    ['cooldown', state('empty-server-response', 'cooldown'), 0, false],
    ['nothing scheduled', undefined, 0, false],
  ])('%s', (_name, syncState, windowSize, expected) => {
    expect(shouldStartRepair({ ...ready, syncState, windowSize })).toBe(expected);
  });

  it('needs a connection, a peer and a plain chat', () => {
    const syncState = state('empty-server-response');
    expect(shouldStartRepair({ ...ready, connected: false, syncState, windowSize: 0 })).toBe(false);
    expect(shouldStartRepair({ ...ready, hasPeer: false, syncState, windowSize: 0 })).toBe(false);
    expect(shouldStartRepair({ ...ready, e2eeEnabled: true, syncState, windowSize: 0 })).toBe(false);
  });
  it.each([
    ['the schedule time names the request', 5_000, 'repair:c1:5000'],
    ['a schedule without a time is named by now', 0, 'repair:c1:99'],
  ])('start: %s, and the key tells attempts and peers apart', (_name, scheduledAt, requestId) => {
    const chat = { id: 'c1', members: [member('me'), member('u2')], e2eeEnabled: false };
    const syncState = { ...state('empty-server-response'), scheduledAt, attemptCount: 2 };
    const start = repairStartFor({ ...ready, chat, currentUserId: 'me', syncState, windowSize: 0 }, 99);
    expect(start).toMatchObject({ toUserId: 'u2', requestId });
    const again = repairStartFor(
      { ...ready, chat, currentUserId: 'me', syncState: { ...syncState, attemptCount: 3 }, windowSize: 0 },
      99,
    );
    const otherPeer = repairStartFor(
      {
        ...ready,
        chat: { ...chat, members: [member('me'), member('u3')] },
        currentUserId: 'me',
        syncState,
        windowSize: 0,
      },
      99,
    );
    expect(new Set([start?.key, again?.key, otherPeer?.key]).size).toBe(3);
  });

  it('starts nothing when the rules say no', () => {
    const chat = { id: 'c1', members: [member('me')], e2eeEnabled: false };
    expect(
      repairStartFor({ ...ready, chat, currentUserId: 'me', syncState: state('empty-server-response'), windowSize: 0 }),
    ).toBeNull();
  });
});
