import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './host';

/**
 * ZELTA_E2E_POSTGRES, a libpq "key=value" connection string without a database
 * name (./zelta test sets it to the cluster it starts): services started by the
 * suites then keep their data on PostgreSQL, each in a database of its own.
 * Unset: each keeps it in SQLite in its data folder, as by default.
 */
const postgresServer = process.env.ZELTA_E2E_POSTGRES ?? '';

export type ServiceDatabase =
  { kind: 'sqlite'; file: string } | { kind: 'postgres'; conninfo: string; url: string; name: string };

export const testsRunOnPostgres = postgresServer !== '';

function conninfoParts(conninfo: string): Map<string, string> {
  const parts = new Map<string, string>();
  for (const pair of conninfo.trim().split(/\s+/)) {
    const equals = pair.indexOf('=');
    if (equals > 0) {
      parts.set(pair.slice(0, equals), pair.slice(equals + 1));
    }
  }
  return parts;
}

function psql(conninfo: string, sql: string): void {
  const run = spawnSync('psql', [conninfo, '-qAt', '-v', 'ON_ERROR_STOP=1', '-c', sql], { encoding: 'utf8' });
  if (run.status !== 0) {
    throw new Error(`psql ${sql}: ${run.stderr || run.error}`);
  }
}

/** The database for a new service: a fresh PostgreSQL database, or the SQLite file in `dataDir`. */
export function newServiceDatabase(dataDir: string): ServiceDatabase {
  if (!testsRunOnPostgres) {
    return { kind: 'sqlite', file: join(dataDir, 'zelta.db') };
  }
  const name = `e2e_${randomBytes(6).toString('hex')}`;
  psql(`${postgresServer} dbname=postgres`, `CREATE DATABASE ${name}`);
  const parts = conninfoParts(postgresServer);
  const query = new URLSearchParams();
  for (const key of ['host', 'port', 'user']) {
    const value = parts.get(key);
    if (value !== undefined) {
      query.set(key, value);
    }
  }
  return {
    kind: 'postgres',
    conninfo: `${postgresServer} dbname=${name}`,
    url: `postgresql:///${name}?${query.toString()}`,
    name,
  };
}

/** The service's flag for `database`. */
export function databaseFlag(database: ServiceDatabase): string[] {
  return ['--database', database.kind === 'postgres' ? database.url : `sqlite:${database.file}`];
}

export function dropServiceDatabase(database: ServiceDatabase): void {
  if (database.kind === 'postgres') {
    psql(`${postgresServer} dbname=postgres`, `DROP DATABASE IF EXISTS ${database.name} WITH (FORCE)`);
  }
}

/**
 * Another client holding the database's write lock until released, as a busy
 * database would: SQLite's write lock, or the lock PostgreSQL writers take turns on.
 */
export async function holdWriteLock(database: ServiceDatabase): Promise<{ release(): Promise<void> }> {
  const [program, args, take] =
    database.kind === 'sqlite'
      ? ['sqlite3', [database.file], "BEGIN IMMEDIATE;\nSELECT 'locked';\n"]
      : [
          'psql',
          [database.conninfo, '-qAt'],
          `BEGIN;\nSELECT pg_advisory_xact_lock(${writerLockKey});\nSELECT 'locked';\n`,
        ];
  const holder = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  holder.stdout!.on('data', (chunk: Buffer) => (output += chunk.toString()));
  holder.stdin!.write(take);
  await waitFor('the write lock', () => output.includes('locked'));
  const exited = new Promise((resolve) => holder.once('exit', resolve));
  return {
    release: async () => {
      holder.stdin!.end('COMMIT;\n');
      await exited;
    },
  };
}

/** The advisory lock key the service's PostgreSQL writers take turns on. */
const writerLockKey = 0x7a656c74610001n.toString();

/**
 * Cuts the service off from its PostgreSQL database (new connections refused,
 * open ones ended) or lets it back in, as an outage and its end would.
 */
export function setDatabaseReachable(database: ServiceDatabase, reachable: boolean): void {
  if (database.kind !== 'postgres') {
    throw new Error('only a PostgreSQL database can be cut off');
  }
  const admin = `${postgresServer} dbname=postgres`;
  psql(admin, `ALTER DATABASE ${database.name} ALLOW_CONNECTIONS ${reachable}`);
  if (!reachable) {
    psql(admin, `SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '${database.name}'`);
  }
}

/**
 * Everything the database keeps on disk, as bytes to search: the SQLite file
 * with its write-ahead log (recent writes live there until a checkpoint), or a
 * data-only dump of a PostgreSQL database.
 */
export function storedBytes(database: ServiceDatabase): Buffer {
  if (database.kind === 'sqlite') {
    return Buffer.concat(
      [database.file, `${database.file}-wal`].filter((file) => existsSync(file)).map((file) => readFileSync(file)),
    );
  }
  const dump = spawnSync('pg_dump', ['--data-only', '--dbname', database.conninfo], { maxBuffer: 256 << 20 });
  if (dump.status !== 0) {
    throw new Error(`pg_dump: ${dump.stderr?.toString() || dump.error}`);
  }
  return dump.stdout;
}
