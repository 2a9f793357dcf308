// The ICE server list of every peer connection the client creates (calls and
// peer file transfers). An ephemeral TURN credential from the service comes
// first when there is one; it is cached until 30 s before it expires, and
// concurrent callers share one request. A failed fetch is not cached, so the
// next connection asks again.
import { STUN_URLS, TURN_CREDENTIAL, TURN_URLS, TURN_USERNAME } from '../../foundation/config/buildSettings';
import { getTurnCredentials } from '../api/callApi';

export interface IceServerEntry {
  urls: string[];
  username?: string;
  credential?: string;
}

export interface IceConfiguration {
  iceServers: IceServerEntry[];
}

/** GET /auth/turn-credentials as the service answers it. */
export interface TurnCredentialsResponse {
  success?: boolean;
  data?: {
    urls?: unknown;
    username?: string;
    credential?: string;
    expiresAtUnix?: number;
  } | null;
}

export interface IceConfigurationDeps {
  fetchTurnCredentials(): Promise<TurnCredentialsResponse>;
  /** Unix time in whole seconds. */
  nowUnix(): number;
  stunUrls: readonly string[];
  fallbackTurn: { urls: readonly string[]; username: string; credential: string };
}

/** A credential is reused only while more than this many seconds are left. */
const EXPIRY_MARGIN_SECONDS = 30;

function ephemeralEntry(response: TurnCredentialsResponse): { server: IceServerEntry; expiresAtUnix: number } | null {
  const data = response?.success === true ? response.data : null;
  if (!data || !Array.isArray(data.urls) || data.urls.length === 0) return null;
  const urls = data.urls.filter((url): url is string => typeof url === 'string');
  if (urls.length === 0) return null;
  return {
    server: { urls, username: data.username ?? '', credential: data.credential ?? '' },
    expiresAtUnix: Number(data.expiresAtUnix) || 0,
  };
}

function fallbackEntry({ urls, username, credential }: IceConfigurationDeps['fallbackTurn']): IceServerEntry | null {
  const list = urls.map((url) => url.trim()).filter((url) => url.length > 0);
  const user = username.trim();
  const secret = credential.trim();
  if (list.length === 0 || !user || !secret) return null;
  return { urls: list, username: user, credential: secret };
}

/** A `getIceConfiguration` with its own cache. */
export function createIceConfigurationSource(deps: IceConfigurationDeps): () => Promise<IceConfiguration> {
  let cached: { server: IceServerEntry; expiresAtUnix: number } | null = null;
  let inFlight: Promise<IceServerEntry | null> | null = null;

  async function fetchEphemeral(): Promise<IceServerEntry | null> {
    try {
      const entry = ephemeralEntry(await deps.fetchTurnCredentials());
      if (!entry) return null;
      cached = entry;
      return entry.server;
    } catch (error) {
      console.warn('[RTC TURN] Ephemeral TURN fetch failed, fallback to env', error);
      return null;
    }
  }

  function ephemeralServer(): Promise<IceServerEntry | null> {
    if (cached && cached.expiresAtUnix - EXPIRY_MARGIN_SECONDS > deps.nowUnix()) {
      return Promise.resolve(cached.server);
    }
    inFlight ??= fetchEphemeral().finally(() => {
      inFlight = null;
    });
    return inFlight;
  }

  return async () => {
    const stun: IceServerEntry[] = deps.stunUrls.map((url) => ({ urls: [url] }));
    const turn = (await ephemeralServer()) ?? fallbackEntry(deps.fallbackTurn);
    return { iceServers: turn ? [turn, ...stun] : stun };
  };
}

/** The ICE configuration of the page, shared by every peer connection. */
export const getIceConfiguration: () => Promise<IceConfiguration> = createIceConfigurationSource({
  fetchTurnCredentials: getTurnCredentials,
  nowUnix: () => Math.floor(Date.now() / 1000),
  stunUrls: STUN_URLS,
  fallbackTurn: { urls: TURN_URLS, username: TURN_USERNAME, credential: TURN_CREDENTIAL },
});
