import { describe, expect, it } from 'vitest';
import type { Chat, UserSummary } from '../types';
import { headerSubtitle } from './ChatHeader';

const english = (_key: string, text: string, options?: Record<string, unknown>) =>
  text.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(options?.[name] ?? ''));

const chat = (type: string, members = 0): Chat => ({
  id: 'c1',
  type,
  creatorId: 'u1',
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
  members: Array.from({ length: members }, (_, i) => ({
    id: `m${i}`,
    chatId: 'c1',
    userId: `u${i}`,
    role: 'member',
    joinedAt: '2026-01-01T00:00:00Z',
  })),
  unreadCount: 0,
});

const now = Date.parse('2026-03-01T12:00:00Z');
const bob: UserSummary = { id: 'u2', username: 'bob' };

describe('headerSubtitle', () => {
  it.each<[string, Chat, UserSummary | undefined, string]>([
    [
      'a verified, rated counterpart online',
      chat('direct'),
      { ...bob, kycLevel: 2, trustRating: { score: 87 }, status: 'online' },
      '@bob • KYC verified • trust 87 • online now',
    ],
    [
      'KYC level 1 is not verified; seen 5 minutes ago',
      chat('direct'),
      { ...bob, kycLevel: 1, lastSeen: '2026-03-01T11:55:00Z' },
      '@bob • seen 5m ago',
    ],
    [
      'a trust score of 0 still shows',
      chat('direct'),
      { ...bob, trustRating: { score: 0 }, status: 'offline' },
      '@bob • trust 0 • last seen recently',
    ],
    ['an unknown counterpart', chat('direct'), undefined, 'offline'],
    ['the assistant chat', chat('assistant'), undefined, 'AI Assistant'],
    ['a group counts its members', chat('group', 3), undefined, '3 Members'],
  ])('%s', (_name, target, counterpart, expected) => {
    expect(headerSubtitle(target, counterpart, now, english)).toBe(expected);
  });
});
