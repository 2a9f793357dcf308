import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { setDatabaseReachable, testsRunOnPostgres } from '../support/database';
import { api, registerUser, startService, type ServiceRun } from '../support/service';

async function status(service: ServiceRun): Promise<{ status: number; json: any }> {
  const response = await fetch(`${service.url}/health/status`);
  return { status: response.status, json: await response.json() };
}

describe('the service and its database', () => {
  let service: ServiceRun;

  beforeAll(async () => {
    service = await startService(['--quiet']);
  });

  afterAll(async () => {
    expect(await service?.stop()).toBe(0);
  });

  it('names its database and bus in the status document while both answer', async () => {
    const answer = await status(service);
    expect(answer.status).toBe(200);
    expect(answer.json).toMatchObject({
      status: 'ok',
      database: { kind: testsRunOnPostgres ? 'postgresql' : 'sqlite', reachable: true },
      bus: { kind: 'in-process', reachable: true },
    });
    // The address never carries a password.
    expect(answer.json.database.address).not.toMatch(/password|:[^/@]*@/);
  });

  it.runIf(testsRunOnPostgres)(
    'answers 503 while the database cannot be reached, refuses work clearly, and recovers by itself',
    async () => {
      const alice = await registerUser(service, 'alice');
      const signIn = () => api(service, '/auth/login', { body: { login: alice.email, password: alice.password } });
      expect((await signIn()).status).toBe(200);

      setDatabaseReachable(service.database, false);
      try {
        const down = await status(service);
        expect(down.status).toBe(503);
        expect(down.json).toMatchObject({ status: 'degraded', database: { reachable: false } });
        expect(down.json.database.problem).toBe(
          'The database cannot be reached at the moment, please try again shortly',
        );
        const refused = await signIn();
        expect(refused.status).toBe(503);
        expect(refused.json).toMatchObject({
          success: false,
          error: 'The database cannot be reached at the moment, please try again shortly',
        });
        // The service itself stays up for the load balancer.
        expect((await fetch(`${service.url}/health`)).status).toBe(200);
      } finally {
        setDatabaseReachable(service.database, true);
      }

      // The first request after the outage is served: the lost connections are not lent again.
      expect((await signIn()).status).toBe(200);
      expect((await status(service)).json).toMatchObject({ status: 'ok', database: { reachable: true } });
      expect((await api(service, '/auth/me', { token: alice.token })).status).toBe(200);
    },
  );
});
