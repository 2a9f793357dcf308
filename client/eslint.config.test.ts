// @vitest-environment node
// The lint rules that keep transport in foundation/ and subsystems behind
// their index.ts, run on code placed where it would live in the tree.
import { ESLint } from 'eslint';
import { beforeAll, expect, it } from 'vitest';

const eslint = new ESLint({ cwd: decodeURIComponent(new URL('.', import.meta.url).pathname) });

// Loading the configuration and its plug-ins takes seconds on a busy machine.
beforeAll(() => eslint.calculateConfigForFile('main.tsx'), 60_000);

async function findings(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath });
  return result.messages.map((message) => message.ruleId ?? message.message);
}

it.each([
  { name: 'axios in a subsystem', file: 'messaging/api.ts', code: "import axios from 'axios';" },
  { name: 'an axios subpath', file: 'messaging/api.ts', code: "import h from 'axios/unsafe/core/AxiosHeaders.js';" },
  {
    name: 'socket.io-client in a subsystem',
    file: 'messaging/socket.ts',
    code: "import { io } from 'socket.io-client';",
  },
  {
    name: 'a socket.io-client subpath',
    file: 'messaging/socket.ts',
    code: "import { io } from 'socket.io-client/build/esm/index.js';",
  },
  { name: 'a re-export of axios', file: 'messaging/api.ts', code: "export * from 'axios';" },
  { name: 'axios outside every folder', file: 'main.tsx', code: "import axios from 'axios';" },
])('refuses transport outside foundation/: $name', async ({ file, code }) => {
  expect(await findings(file, code)).toContain('no-restricted-imports');
});

it.each([
  { name: 'foundation/ reaching into a subsystem', file: 'foundation/http/x.ts', from: '../../calls/api' },
  { name: 'foundation/ through a subsystem index', file: 'foundation/x.ts', from: '../messaging' },
  {
    name: 'foundation/ loading a subsystem lazily',
    file: 'foundation/x.ts',
    from: '../wallet/screens/Wallet',
    lazy: true,
  },
  { name: 'a subsystem past another index', file: 'calls/screens/Call.tsx', from: '../../messaging/chats/chatStore' },
  {
    name: 'a subsystem past another index lazily',
    file: 'work/x.ts',
    from: '../public-files/screens/Files',
    lazy: true,
  },
])('refuses an import across a boundary: $name', async ({ file, from, lazy }) => {
  const code = lazy ? `export const screen = import('${from}');` : `export * from '${from}';`;
  expect(await findings(file, code)).toContain('zelta/import-boundaries');
});

it.each([
  { name: 'transport inside foundation/', file: 'foundation/http/apiClient.ts', code: "export * from 'axios';" },
  { name: "another subsystem's index", file: 'calls/x.ts', code: "export * from '../messaging';" },
  {
    name: "another subsystem's index.ts by name",
    file: 'calls/x/y.ts',
    code: "export * from '../../messaging/index';",
  },
  { name: 'its own folder', file: 'messaging/screens/x.ts', code: "export * from '../chats/chatStore';" },
  { name: 'foundation/ from a subsystem', file: 'wallet/x.ts', code: "export * from '../foundation/http/apiClient';" },
  { name: 'foundation/ within itself', file: 'foundation/shell/x.ts', code: "export * from '../session/authStore';" },
])('allows $name', async ({ file, code }) => {
  expect(await findings(file, code)).toEqual([]);
});
