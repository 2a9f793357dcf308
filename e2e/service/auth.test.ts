import { createHmac } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { api, registerUser, startService, type ServiceRun } from '../support/service';

/** The refresh cookie a Set-Cookie header hands the browser, and its attributes. */
function refreshCookie(headers: Headers): { value: string; attributes: string } | undefined {
  const line = headers.getSetCookie().find((cookie) => cookie.startsWith('zelta_refresh='));
  if (!line) {
    return undefined;
  }
  const [pair, ...attributes] = line.split('; ');
  return { value: pair.slice('zelta_refresh='.length), attributes: attributes.join('; ') };
}

describe('accounts and sessions over HTTP', () => {
  let service: ServiceRun;

  beforeAll(async () => {
    // No grace: an exchanged refresh token is dead at once, so reuse can be shown here.
    service = await startService(['--refresh-reuse-grace', '0', '--quiet']);
  });

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  it('registers, signs in by e-mail or user name, and answers /auth/me', async () => {
    const alice = await registerUser(service, 'alice');
    expect(alice.token).not.toBe(alice.refreshToken);

    for (const login of ['alice@example.com', 'ALICE']) {
      const signedIn = await api(service, '/auth/login', { body: { login, password: alice.password }, native: true });
      expect(signedIn.status, login).toBe(200);
      expect(signedIn.json.data).toMatchObject({ id: alice.id, username: 'alice', email: 'alice@example.com' });
      expect(signedIn.json.data.token).toEqual(expect.any(String));
      expect(signedIn.json.data).not.toHaveProperty('passwordHash');
    }

    const me = await api(service, '/auth/me', { token: alice.token });
    expect(me.status).toBe(200);
    expect(me.json).toMatchObject({ success: true, data: { id: alice.id, email: 'alice@example.com', role: 'user' } });

    const patched = await api(service, '/auth/me', {
      method: 'PATCH',
      token: alice.token,
      body: { displayName: 'Alice A.', bio: 'Builds things', website: 'https://alice.example' },
    });
    expect(patched.status).toBe(200);
    expect(patched.json.data).toMatchObject({ displayName: 'Alice A.', bio: 'Builds things' });
    expect((await api(service, '/auth/me', { token: alice.token })).json.data.displayName).toBe('Alice A.');
  });

  it('stores an avatar only as a web address or an own upload, normalised', async () => {
    const user = await registerUser(service, 'avatar_owner');
    const setAvatar = (avatar: string) =>
      api(service, '/auth/me', { method: 'PATCH', token: user.token, body: { avatar } });
    const refused = 'Avatar must be an http or https address or an uploaded image';
    for (const [name, avatar] of [
      ['quote breaking out of an attribute', 'http://x/a.png"onerror="alert(1)'],
      ['single quote', "https://x/a.png'onerror='alert(1)"],
      ['script address', 'javascript:alert(1)'],
      ['data address', 'data:image/png;base64,AAAA'],
      ['no host', 'http:///a.png'],
      ['user name in the address', 'https://user:secret@cdn.example/a.png'],
      ['protocol-relative', '//evil.example/a.png'],
      ['upload path climbing out', '/uploads/images/../../zelta.db'],
      ['upload path escaped', '/uploads/images/%2e%2e/zelta.db'],
      ['upload of a made-up name', '/uploads/images/a.png'],
    ]) {
      const answer = await setAvatar(avatar);
      expect([answer.status, answer.json.error], name).toEqual([400, refused]);
    }
    expect((await api(service, '/auth/me', { token: user.token })).json.data.avatar).toBeNull();

    for (const [avatar, stored] of [
      ['HTTPS://CDN.Example.com/./me.png', 'https://cdn.example.com/me.png'],
      [
        '/uploads/images/0123456789abcdef0123456789abcdef.webp',
        '/uploads/images/0123456789abcdef0123456789abcdef.webp',
      ],
    ]) {
      const answer = await setAvatar(avatar);
      expect([answer.status, answer.json.data?.avatar], avatar).toEqual([200, stored]);
    }
  });

  it('rotates refresh tokens, and a reused one revokes the whole session', async () => {
    const bob = await registerUser(service, 'bob');
    const first = await api(service, '/auth/refresh', { body: { refreshToken: bob.refreshToken }, native: true });
    expect(first.status).toBe(200);
    const { token, refreshToken } = first.json.data;
    expect(refreshToken).not.toBe(bob.refreshToken);
    expect((await api(service, '/auth/me', { token })).status).toBe(200);

    const second = await api(service, '/auth/refresh', { body: { refreshToken }, native: true });
    expect(second.status).toBe(200);

    // The first token again: someone holds a copy, so the session ends for everyone.
    const reused = await api(service, '/auth/refresh', { body: { refreshToken: bob.refreshToken }, native: true });
    expect(reused.status).toBe(401);
    expect(reused.json.error).toBe('Refresh token was already used; session revoked');
    const afterRevoke = await api(service, '/auth/me', { token: second.json.data.token });
    expect(afterRevoke.status).toBe(401);
    expect(afterRevoke.json.error).toBe('Session revoked');
    expect(
      (await api(service, '/auth/refresh', { body: { refreshToken: second.json.data.refreshToken }, native: true }))
        .status,
    ).toBe(401);

    // Signing in again starts a new session.
    const again = await api(service, '/auth/login', { body: { login: 'bob', password: bob.password } });
    expect(again.status).toBe(200);
    expect((await api(service, '/auth/me', { token: again.json.data.token })).status).toBe(200);
  });

  it('keeps a browser refresh token in an HttpOnly cookie, never in the body', async () => {
    const registered = await api(service, '/auth/register', {
      body: { email: 'carol@example.com', username: 'carol', password: 'carol-secret', tosAccepted: true },
    });
    expect(registered.status).toBe(201);
    expect(registered.json.data).not.toHaveProperty('refreshToken');
    const cookie = refreshCookie(registered.headers);
    expect(cookie?.value).toMatch(/^[A-Za-z0-9_-]{20,}$/);
    expect(cookie?.attributes).toContain('HttpOnly');
    expect(cookie?.attributes).toContain('Path=/api/auth');

    const refreshed = await api(service, '/auth/refresh', {
      method: 'POST',
      headers: { Cookie: `zelta_refresh=${cookie!.value}` },
    });
    expect(refreshed.status).toBe(200);
    expect(refreshed.json.data.token).toEqual(expect.any(String));
    expect(refreshed.json.data).not.toHaveProperty('refreshToken');
    const next = refreshCookie(refreshed.headers);
    expect(next?.value).toBeTruthy();
    expect(next?.value).not.toBe(cookie!.value);

    const withoutCookie = await api(service, '/auth/refresh', { method: 'POST' });
    expect(withoutCookie.status).toBe(401);
    expect(withoutCookie.json.error).toBe('Refresh token is missing');
  });

  it('seeds a separate refresh session for a native runtime holding only an access token', async () => {
    const dave = await registerUser(service, 'dave');
    const seeded = await api(service, '/auth/native-session', { method: 'POST', token: dave.token, native: true });
    expect(seeded.status).toBe(200);
    expect(seeded.json.data.refreshToken).toEqual(expect.any(String));
    const refreshed = await api(service, '/auth/refresh', {
      body: { refreshToken: seeded.json.data.refreshToken },
      native: true,
    });
    expect(refreshed.status).toBe(200);
    // The original session lives on beside it.
    expect((await api(service, '/auth/me', { token: dave.token })).status).toBe(200);
  });

  it('answers 401 with texts the client treats as session trouble', async () => {
    const cases: [string, Record<string, string>, string][] = [
      ['no Authorization header', {}, 'Unauthorized'],
      ['unknown token', { Authorization: 'Bearer not-a-real-token' }, 'Invalid token'],
      ['other scheme', { Authorization: 'Basic YWxpY2U6c2VjcmV0' }, 'Invalid token'],
    ];
    for (const [name, headers, error] of cases) {
      const answer = await api(service, '/auth/me', { headers });
      expect(answer.status, name).toBe(401);
      expect(answer.json, name).toMatchObject({ success: false, error });
    }
    const wrongPassword = await api(service, '/auth/login', { body: { login: 'alice', password: 'wrong-one' } });
    expect(wrongPassword.status).toBe(401);
    // A failed sign-in must not look like an expired session to the client.
    expect(wrongPassword.json.error).toBe('Incorrect email, username or password');
  });

  it('refuses bad registrations with clear errors', async () => {
    await registerUser(service, 'erin');
    const valid = { email: 'new@example.com', username: 'newbie', password: 'long-enough', tosAccepted: true };
    const cases: [string, unknown, number, string][] = [
      ['e-mail taken (any case)', { ...valid, email: 'ERIN@example.com' }, 409, 'Email is already registered'],
      ['user name taken (any case)', { ...valid, username: 'Erin' }, 409, 'Username is already taken'],
      ['short password', { ...valid, password: '12345' }, 400, 'Password must be at least 6 characters'],
      [
        'terms not accepted',
        { ...valid, tosAccepted: false },
        400,
        'You must accept the Terms of Service and Privacy Policy',
      ],
      ['bad e-mail', { ...valid, email: 'not-an-address' }, 400, 'Please enter a valid email address'],
      ['array body', [valid], 400, 'Request body must be a JSON object'],
      ['malformed JSON', '{"email": "x@example.com",', 400, 'Invalid JSON'],
    ];
    for (const [name, body, status, error] of cases) {
      const answer = await api(service, '/auth/register', { body });
      expect(answer.status, name).toBe(status);
      expect(answer.json, name).toMatchObject({ success: false, error });
    }
    // None of them created anything, and the service is still answering.
    const search = await api(service, '/auth/users?search=newbie', {
      token: (await registerUser(service, 'frank')).token,
    });
    expect(search.json.data).toEqual([]);
  });

  it('throttles repeated failed sign-ins', async () => {
    const gina = await registerUser(service, 'gina');
    let answer = await api(service, '/auth/login', { body: { login: 'gina', password: 'wrong' } });
    for (let attempt = 0; attempt < 20 && answer.status === 401; attempt++) {
      answer = await api(service, '/auth/login', { body: { login: 'gina', password: 'wrong' } });
    }
    expect(answer.status).toBe(429);
    expect(answer.json.error).toMatch(/^Too many failed sign-in attempts\./);
    expect(Number(answer.headers.get('retry-after'))).toBeGreaterThan(0);
    // Even the right password waits until the block ends.
    expect((await api(service, '/auth/login', { body: { login: 'gina', password: gina.password } })).status).toBe(429);
  });

  it('finds users by search and by id or user name, without their e-mail addresses', async () => {
    const hank = await registerUser(service, 'hank');
    const ivy = await registerUser(service, 'ivy_search');
    const listed = await api(service, '/auth/users?search=IVY&limit=5', { token: hank.token });
    expect(listed.status).toBe(200);
    expect(listed.json.data.map((user: { username: string }) => user.username)).toEqual(['ivy_search']);
    expect(listed.json.data[0]).not.toHaveProperty('email');

    for (const key of [ivy.id, 'ivy_search']) {
      const found = await api(service, `/auth/users/${key}`, { token: hank.token });
      expect(found.status, key).toBe(200);
      expect(found.json.data).toMatchObject({ id: ivy.id, username: 'ivy_search' });
    }
    expect((await api(service, '/auth/users/nobody-here', { token: hank.token })).json.error).toBe('User not found');
    expect((await api(service, '/auth/users?limit=0', { token: hank.token })).status).toBe(400);
    expect((await api(service, '/auth/users')).status).toBe(401);
  });

  it('deletes an account, ending its sessions', async () => {
    const jay = await registerUser(service, 'jay');
    const deleted = await api(service, '/auth/me', { method: 'DELETE', token: jay.token });
    expect(deleted.status).toBe(200);
    expect((await api(service, '/auth/me', { token: jay.token })).status).toBe(401);
    expect((await api(service, '/auth/login', { body: { login: 'jay', password: jay.password } })).status).toBe(401);
  });

  it('gives no TURN credentials when no TURN server is configured', async () => {
    const kim = await registerUser(service, 'kim');
    const answer = await api(service, '/auth/turn-credentials', { token: kim.token });
    expect(answer.status).toBe(404);
    expect(answer.json.error).toBe('TURN credentials are not configured');
  });

  it('allows the desktop app origin to call with credentials', async () => {
    const preflight = await fetch(`${service.url}/api/auth/login`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'zelta://app',
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'content-type,authorization,x-zelta-auth-mode',
      },
    });
    expect(preflight.status).toBeLessThan(300);
    expect(preflight.headers.get('access-control-allow-origin')).toBe('zelta://app');
    expect(preflight.headers.get('access-control-allow-credentials')).toBe('true');
    expect(preflight.headers.get('access-control-allow-headers')?.toLowerCase()).toContain('x-zelta-auth-mode');
  });
});

describe('TURN credentials from a shared secret', () => {
  let service: ServiceRun;
  const secret = 'turn-shared-secret';

  let secretDir: string;

  beforeAll(async () => {
    secretDir = mkdtempSync(join(tmpdir(), 'zelta-turn-'));
    const secretFile = join(secretDir, 'secret');
    writeFileSync(secretFile, `${secret}\n`, { mode: 0o600 });
    service = await startService(['--quiet', '--turn-url', 'turn:127.0.0.1:3478', '--turn-secret-file', secretFile]);
  });

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
    rmSync(secretDir, { recursive: true, force: true });
  });

  it('signs a time-limited user name the way TURN servers check it', async () => {
    const user = await registerUser(service, 'lena');
    const answer = await api(service, '/auth/turn-credentials', { token: user.token });
    expect(answer.status).toBe(200);
    const { urls, username, credential, expiresAtUnix } = answer.json.data;
    expect(urls).toEqual(['turn:127.0.0.1:3478']);
    expect(username).toBe(`${expiresAtUnix}:${user.id}`);
    expect(expiresAtUnix).toBeGreaterThan(Date.now() / 1000);
    expect(credential).toBe(createHmac('sha1', secret).update(username).digest('base64'));
  });
});
