import { createElement } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { ensureMessagingTexts } from '../../foundation/i18n';
import { applyLanguage } from '../../foundation/settings';
import type { Chat, UserSummary } from '../types';
import { ChatHeader, headerSubtitle } from './ChatHeader';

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

describe('the header of a direct chat and its encryption', () => {
  beforeAll(async () => {
    await ensureMessagingTexts('en');
    await applyLanguage('en');
  });
  afterEach(cleanup);

  function renderHeader(encryption: { encrypted: boolean; canEnable: boolean; enabling?: boolean }) {
    const onEnableEncryption = vi.fn();
    const noop = () => undefined;
    render(
      createElement(
        MemoryRouter,
        null,
        createElement(ChatHeader, {
          chat: chat('direct'),
          title: 'Bob',
          counterpart: bob,
          counterpartId: 'u2',
          muted: false,
          showBack: false,
          searchOpen: false,
          searchText: '',
          onBack: noop,
          onToggleMute: noop,
          onToggleSearch: noop,
          onSearchText: noop,
          encrypted: encryption.encrypted,
          canEnableEncryption: encryption.canEnable,
          enablingEncryption: encryption.enabling ?? false,
          onEnableEncryption,
        }),
      ),
    );
    return onEnableEncryption;
  }

  it('shows the lock with its tooltip on an encrypted chat and offers no switch', () => {
    renderHeader({ encrypted: true, canEnable: false });
    const lock = screen.getByLabelText('End-to-end encrypted');
    expect(lock.parentElement?.getAttribute('title')).toBe(
      'End-to-end encrypted\nMessages are encrypted with ECDH+AES-GCM. Only text messages are supported.',
    );
    expect(screen.queryByRole('button', { name: 'Enable encryption' })).toBeNull();
  });

  it.each([
    ['offers the switch', false, false],
    ['holds the switch while it is being made', true, true],
  ])('%s', (_name, enabling, disabled) => {
    const onEnable = renderHeader({ encrypted: false, canEnable: true, enabling });
    expect(screen.queryByLabelText('End-to-end encrypted')).toBeNull();
    const button = screen.getByRole('button', { name: 'Enable encryption' }) as HTMLButtonElement;
    expect(button.disabled).toBe(disabled);
    fireEvent.click(button);
    expect(onEnable).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });
});
