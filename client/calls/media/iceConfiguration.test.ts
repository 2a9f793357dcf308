import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  createIceConfigurationSource,
  type IceConfigurationDeps,
  type TurnCredentialsResponse,
} from './iceConfiguration';
import { deferred } from './testDoubles';

const NOW = 1_000_000;
const STUN = ['stun:one.example:19302', 'stun:two.example:19302'];
const STUN_ENTRIES = STUN.map((url) => ({ urls: [url] }));

function credentials(expiresAtUnix: number, urls: unknown = ['turn:turn.example:3478']): TurnCredentialsResponse {
  return { success: true, data: { urls, username: 'u', credential: 'c', expiresAtUnix } };
}

function source(
  fetchTurnCredentials: IceConfigurationDeps['fetchTurnCredentials'],
  fallback = { urls: [] as string[], username: '', credential: '' },
) {
  return createIceConfigurationSource({
    fetchTurnCredentials,
    nowUnix: () => NOW,
    stunUrls: STUN,
    fallbackTurn: fallback,
  });
}

afterEach(() => vi.restoreAllMocks());

describe('getIceConfiguration', () => {
  it.each([
    { name: 'a credential with 20 s left is fetched again', secondsLeft: 20, requests: 2 },
    { name: 'a credential with 40 s left is reused', secondsLeft: 40, requests: 1 },
    { name: 'a credential with exactly 30 s left is fetched again', secondsLeft: 30, requests: 2 },
  ])('$name', async ({ secondsLeft, requests }) => {
    const fetch = vi.fn(async () => credentials(NOW + secondsLeft));
    const get = source(fetch);
    await get();
    const second = await get();
    expect(fetch).toHaveBeenCalledTimes(requests);
    expect(second.iceServers[0]).toEqual({ urls: ['turn:turn.example:3478'], username: 'u', credential: 'c' });
  });

  it('shares one request between callers that ask at the same moment', async () => {
    const answer = deferred<TurnCredentialsResponse>();
    const fetch = vi.fn(() => answer.promise);
    const get = source(fetch);
    const both = Promise.all([get(), get()]);
    answer.resolve(credentials(NOW + 3600));
    const [first, second] = await both;
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(first).toEqual(second);
    expect(first.iceServers).toHaveLength(3);
  });

  it('does not cache a failed request: it warns, falls back, and the next caller asks again', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fetch = vi
      .fn<IceConfigurationDeps['fetchTurnCredentials']>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValueOnce(credentials(NOW + 3600));
    const get = source(fetch);
    expect((await get()).iceServers).toEqual(STUN_ENTRIES);
    expect(warn).toHaveBeenCalledWith('[RTC TURN] Ephemeral TURN fetch failed, fallback to env', expect.any(Error));
    expect((await get()).iceServers[0].urls).toEqual(['turn:turn.example:3478']);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  const envTurn = {
    urls: [' turn:env.example:3478 ', '', 'turns:env.example:5349'],
    username: ' user ',
    credential: 'secret',
  };
  it.each([
    {
      name: 'ephemeral server first, then the two STUN servers',
      response: credentials(NOW + 3600),
      fallback: envTurn,
      expected: [{ urls: ['turn:turn.example:3478'], username: 'u', credential: 'c' }, ...STUN_ENTRIES],
    },
    {
      name: 'a refused answer falls back to the build-time TURN server',
      response: { success: false, data: null },
      fallback: envTurn,
      expected: [
        { urls: ['turn:env.example:3478', 'turns:env.example:5349'], username: 'user', credential: 'secret' },
        ...STUN_ENTRIES,
      ],
    },
    {
      name: 'an empty URL list falls back too',
      response: credentials(NOW + 3600, []),
      fallback: envTurn,
      expected: [
        { urls: ['turn:env.example:3478', 'turns:env.example:5349'], username: 'user', credential: 'secret' },
        ...STUN_ENTRIES,
      ],
    },
    {
      name: 'build-time URLs without a user name give STUN only',
      response: { success: false },
      fallback: { ...envTurn, username: '  ' },
      expected: STUN_ENTRIES,
    },
  ])('$name', async ({ response, fallback, expected }) => {
    const get = source(async () => response as TurnCredentialsResponse, fallback);
    expect((await get()).iceServers).toEqual(expected);
  });
});
