import { describe, expect, it } from 'vitest';
import { getChatFlags, parseChatFlags, parseFlag } from './chatFlags';

describe('parseFlag', () => {
  it.each([
    ['absent, default true', undefined, true, true],
    ['absent, default false', undefined, false, false],
    ['"true"', 'true', false, true],
    ['"false"', 'false', true, false],
    ['padded and upper case', '  TRUE ', false, true],
    ['mixed case false', 'False', true, false],
    ['unknown text keeps default true', 'yes', true, true],
    ['unknown text keeps default false', '1', false, false],
    ['empty text keeps default', '', true, true],
  ])('%s', (_name, value, fallback, expected) => {
    expect(parseFlag(value, fallback)).toBe(expected);
  });
});

describe('parseChatFlags', () => {
  it('gives the defaults when nothing is set', () => {
    expect(parseChatFlags({})).toEqual({
      chat_delta_sync: true,
      chat_windowed_pagination: true,
      chat_indexeddb_cache: true,
      chat_encrypted_cache_pilot: false,
      chat_ws_batching: true,
      chat_e2ee_mvp: false,
      chat_p2p_file_transfer: true,
    });
  });

  it('gives the shipped snapshot: everything on but the encrypted cache pilot', () => {
    // The shipped settings differ from the defaults only by switching end-to-end encryption on.
    const flags = parseChatFlags({ CHAT_E2EE_MVP: 'true', CHAT_ENCRYPTED_CACHE_PILOT: 'false' });
    const off = Object.entries(flags)
      .filter(([, on]) => !on)
      .map(([name]) => name);
    expect(off).toEqual(['chat_encrypted_cache_pilot']);
  });

  it('reads each flag from its own setting', () => {
    expect(parseChatFlags({ CHAT_WS_BATCHING: 'false', CHAT_ENCRYPTED_CACHE_PILOT: 'true' })).toMatchObject({
      chat_ws_batching: false,
      chat_encrypted_cache_pilot: true,
      chat_delta_sync: true,
    });
  });
});

describe('getChatFlags', () => {
  it('publishes the diagnostic global answering an independent copy', () => {
    const snapshot = getChatFlags();
    const diagnostics = window.__ZELTA_CHAT_FLAGS__;
    expect(diagnostics?.getSnapshot()).toEqual(snapshot);

    snapshot.chat_delta_sync = !snapshot.chat_delta_sync;
    expect(getChatFlags().chat_delta_sync).toBe(!snapshot.chat_delta_sync);
  });
});
