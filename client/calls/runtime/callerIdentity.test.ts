import { describe, expect, it } from 'vitest';
import type { Chat } from '../../messaging';
import { initialsAvatar } from '../avatar/initialsAvatar';
import type { CallActorUser } from '../callEvents';
import { callerMember, promptFor } from './callerIdentity';

const base = { callId: 'k1', chatId: 'c1', actorUserId: 'u2', unknownCaller: 'Unknown caller' };

describe('the caller on the prompt', () => {
  it.each<
    [
      name: string,
      actorUser: CallActorUser | null,
      member: CallActorUser | undefined,
      shown: { actorName: string; actorUsername: string; actorAvatar: string },
    ]
  >([
    [
      "the event's display name, user name and picture",
      { displayName: 'Bea', username: 'bea', avatar: '/a.png' },
      { displayName: 'Member', username: 'mem', avatar: '/m.png' },
      { actorName: 'Bea', actorUsername: 'bea', actorAvatar: '/a.png' },
    ],
    [
      "the event's user name when it has no display name",
      { displayName: '', username: 'bea' },
      { displayName: 'Member' },
      { actorName: 'bea', actorUsername: 'bea', actorAvatar: initialsAvatar('bea') },
    ],
    [
      "the chat member's when the event names nobody",
      { avatar: null },
      { displayName: 'Member', username: 'mem', avatar: '/m.png' },
      { actorName: 'Member', actorUsername: 'mem', actorAvatar: '/m.png' },
    ],
    [
      "the member's user name as the name",
      null,
      { username: 'mem' },
      { actorName: 'mem', actorUsername: 'mem', actorAvatar: initialsAvatar('mem') },
    ],
    [
      'the unknown caller with a generated picture',
      null,
      undefined,
      { actorName: 'Unknown caller', actorUsername: '', actorAvatar: initialsAvatar('Unknown caller') },
    ],
  ])('%s', (_name, actorUser, member, shown) => {
    expect(promptFor({ ...base, actorUser, member })).toEqual({
      callId: 'k1',
      chatId: 'c1',
      actorUserId: 'u2',
      ...shown,
    });
  });

  const chat = (id: string, name: string): Chat =>
    ({
      id,
      members: [
        { id: 'm', chatId: id, userId: 'u2', role: 'member', joinedAt: '', user: { id: 'u2', username: name } },
      ],
    }) as unknown as Chat;

  it.each<[name: string, selected: Chat | null, chats: Chat[], found: string | undefined]>([
    ['from the selected chat first', chat('c1', 'selected'), [chat('c1', 'listed')], 'selected'],
    ['from the list when another chat is selected', chat('c9', 'other'), [chat('c1', 'listed')], 'listed'],
    ['nobody when no chat holds the call', null, [chat('c9', 'other')], undefined],
  ])('the member is taken %s', (_name, selected, chats, found) => {
    expect(callerMember('c1', 'u2', selected, chats)?.username).toBe(found);
  });
});
