import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ensureMessagingTexts, type AppLanguage } from '../../foundation/i18n';
import { applyLanguage } from '../../foundation/settings';
import { resetToasts, subscribeToasts, type Toast } from '../../foundation/toast';
import { useChatStore } from '../chats/chatStore';
import type { Chat } from '../types';
import { bootstrapLocalDevice, canEnableEncryption, enableChatEncryption } from './chatEncryption';

const flags = vi.hoisted(() => ({ chat_e2ee_mvp: true }) as Record<string, boolean>);
const api = vi.hoisted(() => ({ enableChatE2eeOnService: vi.fn() }));
const device = vi.hoisted(() => ({ prepareLocalDevice: vi.fn() }));

vi.mock('../../foundation/config', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  isChatFlagEnabled: (name: string) => flags[name] ?? true,
}));
vi.mock('./e2eeApi', () => api);
vi.mock('./localDevice', () => device);

const direct = (e2eeEnabled?: boolean): Chat => ({
  id: 'c1',
  type: 'direct',
  creatorId: 'me',
  createdAt: '',
  updatedAt: '',
  unreadCount: 0,
  e2eeEnabled,
  members: [],
});

let toasts: Toast[];
let unsubscribe: () => void;

beforeEach(() => {
  flags.chat_e2ee_mvp = true;
  resetToasts();
  toasts = [];
  unsubscribe = subscribeToasts((list) => (toasts = [...list]));
  useChatStore.setState({ chats: [direct(false)] });
  device.prepareLocalDevice.mockResolvedValue('device-1');
  api.enableChatE2eeOnService.mockResolvedValue(undefined);
});

afterEach(() => {
  unsubscribe();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

const shown = () => toasts.map(({ message, type }) => ({ message, type }));
const encryptedNow = () => useChatStore.getState().chats[0].e2eeEnabled;

describe('enableChatEncryption', () => {
  it.each<[AppLanguage, string, string]>([
    ['en', 'End-to-end encryption enabled for this chat', 'Failed to enable encryption. Try again.'],
    ['ru', 'Сквозное шифрование включено для этого чата', 'Не удалось включить шифрование. Попробуйте ещё раз.'],
  ])('in %s: switches the chat on and says so, or says it failed', async (language, enabled, failed) => {
    await ensureMessagingTexts(language);
    await applyLanguage(language);

    api.enableChatE2eeOnService.mockRejectedValueOnce(new Error('503'));
    expect(await enableChatEncryption('c1')).toBe(false);
    expect(encryptedNow()).toBe(false);
    expect(device.prepareLocalDevice).not.toHaveBeenCalled();
    expect(shown()).toEqual([{ message: failed, type: 'error' }]);

    expect(await enableChatEncryption('c1')).toBe(true);
    expect(api.enableChatE2eeOnService).toHaveBeenLastCalledWith('c1');
    expect(encryptedNow()).toBe(true);
    expect(device.prepareLocalDevice).toHaveBeenCalledTimes(1);
    expect(shown()).toContainEqual({ message: enabled, type: 'success' });
  });

  it('does not wait for the device and only logs when preparing it fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    device.prepareLocalDevice.mockRejectedValueOnce(new Error('offline'));
    expect(await enableChatEncryption('c1')).toBe(true);
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith('[ChatWindow] Failed to prepare local E2EE device');
    expect(encryptedNow()).toBe(true);
  });
});

describe('bootstrapLocalDevice', () => {
  it('logs a failure to prepare the device on opening a chat', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    device.prepareLocalDevice.mockRejectedValueOnce(new Error('offline'));
    bootstrapLocalDevice();
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith('[ChatWindow] Failed to bootstrap local E2EE device');
  });
});

describe('canEnableEncryption', () => {
  it.each<[string, boolean, Pick<Chat, 'type' | 'e2eeEnabled'>, boolean]>([
    ['a direct chat not yet encrypted', true, { type: 'direct' }, true],
    ['the same with the feature off', false, { type: 'direct' }, false],
    ['a direct chat already encrypted', true, { type: 'direct', e2eeEnabled: true }, false],
    ['a group', true, { type: 'group', e2eeEnabled: false }, false],
    ['the assistant chat', true, { type: 'assistant' }, false],
  ])('%s', (_name, flag, chat, expected) => {
    flags.chat_e2ee_mvp = flag;
    expect(canEnableEncryption(chat)).toBe(expected);
  });
});
