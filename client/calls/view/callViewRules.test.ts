import { describe, expect, it } from 'vitest';
import type { ChatMember } from '../../messaging';
import { callStateForPhase, isOfferSide, otherParticipantId, peerName, statusLine } from './callViewRules';

const t = (key: string) => `<${key}>`;

function member(userId: string): ChatMember {
  return { id: `m-${userId}`, chatId: 'chat-1', userId, role: 'member', joinedAt: '' } as ChatMember;
}

describe('offer side', () => {
  it.each([
    { name: 'alice offers to bob', self: 'alice', other: 'bob', offers: true },
    { name: 'bob waits for alice', self: 'bob', other: 'alice', offers: false },
    { name: 'locale order, not code units: "a" before "B"', self: 'a-user', other: 'B-user', offers: true },
    { name: 'locale order, not code units: "B" after "a"', self: 'B-user', other: 'a-user', offers: false },
  ])('$name', ({ self, other, offers }) => {
    expect(isOfferSide(self, other)).toBe(offers);
    // Exactly one of the two ends offers.
    expect(isOfferSide(other, self)).toBe(!offers);
  });
});

describe('otherParticipantId', () => {
  it.each([
    {
      name: 'the first participant who is not the user',
      participants: ['alice', 'bob', 'carol'],
      self: 'alice',
      expected: 'bob',
    },
    { name: 'a chat member while nobody else has joined', participants: ['alice'], self: 'alice', expected: 'dave' },
    { name: 'nobody at all', participants: [], self: 'alice', members: [member('alice')], expected: null },
  ])('$name', ({ participants, self, members = [member('alice'), member('dave')], expected }) => {
    expect(otherParticipantId(participants, self, members)).toBe(expected);
  });
});

describe('callStateForPhase', () => {
  it.each([
    ['dialing', 'ringing'],
    ['negotiating', 'connecting'],
    ['connecting', 'connecting'],
    ['connected', 'connected'],
    ['ended', 'ended'],
    ['failed', 'failed'],
    [null, 'idle'],
  ] as const)('%s reads as %s', (phase, state) => {
    expect(callStateForPhase(phase)).toBe(state);
  });
});

describe('status line and names', () => {
  it.each([
    {
      name: 'failure wins over flowing media',
      state: 'failed' as const,
      present: true,
      flowing: true,
      title: 'calls.remoteStatusFailedTitle',
    },
    {
      name: 'media flowing',
      state: 'connected' as const,
      present: true,
      flowing: true,
      title: 'calls.remoteStatusConnectedTitle',
    },
    {
      name: 'peer joined, no media yet',
      state: 'connected' as const,
      present: true,
      flowing: false,
      title: 'calls.remoteStatusAcceptedTitle',
    },
    {
      name: 'nobody joined',
      state: 'ringing' as const,
      present: false,
      flowing: false,
      title: 'calls.remoteStatusDialingTitle',
    },
  ])('$name', ({ state, present, flowing, title }) => {
    expect(statusLine(state, present, flowing).titleKey).toBe(title);
  });

  it.each([
    { name: 'display name', user: { displayName: 'Bob B', username: 'bob' }, id: 'u-123456789', expected: 'Bob B' },
    {
      name: 'e-mail when there is no name',
      user: { email: 'bob@example.com' },
      id: 'u-123456789',
      expected: 'bob@example.com',
    },
    {
      name: 'the id prefix of an unknown peer',
      user: undefined,
      id: 'u-123456789',
      expected: '<calls.peerLabel> u-1234',
    },
    { name: 'no peer at all', user: undefined, id: null, expected: '<calls.unknownCaller>' },
  ])('peer name: $name', ({ user, id, expected }) => {
    expect(peerName(user, id, t)).toBe(expected);
  });
});
