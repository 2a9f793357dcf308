import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appendPaneErrorRecord, paneErrorLogLine, PANE_ERRORS_STORAGE_KEY, recordPaneError } from './paneErrors';

const host = vi.hoisted(() => ({ logToHost: vi.fn(async (_message: string, _level?: string) => undefined) }));
vi.mock('../../foundation/host/desktopCommands', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  logToHost: host.logToHost,
}));

const record = (n: number) => ({ msg: `m${n}`, stack: '', group: 'group:g', ts: n });
const storedList = () => JSON.parse(window.localStorage.getItem(PANE_ERRORS_STORAGE_KEY)!) as { msg: string }[];

beforeEach(() => {
  window.localStorage.clear();
  host.logToHost.mockClear();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('paneErrorLogLine', () => {
  it('joins the first four stack and component-stack lines', () => {
    const stack = 'Error: boom\n    at a (a.js:1)\n    at b (b.js:2)\n    at c (c.js:3)\n    at d (d.js:4)';
    const componentStack = '\n    in Chat\n    in Pane\n    in Split\n    in Workspace\n    in App';
    expect(paneErrorLogLine('group:g1', 'boom', stack, componentStack)).toBe(
      'pane_error:group:g1:boom:Error: boom | at a (a.js:1) | at b (b.js:2) | at c (c.js:3):in Chat | in Pane | in Split | in Workspace',
    );
  });

  it('leaves empty parts for missing stacks', () => {
    expect(paneErrorLogLine('group:g1', 'x', undefined, null)).toBe('pane_error:group:g1:x::');
  });
});

describe('appendPaneErrorRecord', () => {
  it.each<[string, string | null, number]>([
    ['nothing stored', null, 1],
    ['an unreadable value', '{oops', 1],
    ['JSON that is not a list', '{"a":1}', 1],
    ['a short list', JSON.stringify([record(1), record(2)]), 3],
  ])('appends to %s', (_name, stored, length) => {
    const list = appendPaneErrorRecord(stored, record(99));
    expect(list).toHaveLength(length);
    expect(list.at(-1)).toEqual(record(99));
  });

  it('keeps only the last ten', () => {
    const full = JSON.stringify(Array.from({ length: 10 }, (_, n) => record(n)));
    const list = appendPaneErrorRecord(full, record(10)) as { ts: number }[];
    expect(list.map((entry) => entry.ts)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  });
});

describe('recordPaneError', () => {
  it('writes the console, the host log at ERROR and the stored list with the stack cut to 800 characters', () => {
    const error = new Error('render failed');
    error.stack = `Error: render failed\n${'    at frame (x.js:1)\n'.repeat(100)}`;
    recordPaneError('group:g7', error, '\n    in Broken');
    expect(console.error).toHaveBeenCalledWith('[WorkspacePaneErrorBoundary] pane crash:', error, '\n    in Broken');
    const [line, level] = host.logToHost.mock.calls[0];
    expect(level).toBe('ERROR');
    expect(line).toMatch(/^pane_error:group:g7:render failed:Error: render failed \| at frame/);
    expect(line.endsWith(':in Broken')).toBe(true);
    const [entry] = storedList() as unknown as { msg: string; stack: string; group: string; ts: number }[];
    expect(entry).toMatchObject({ msg: 'render failed', group: 'group:g7', stack: error.stack.slice(0, 800) });
    expect(entry.stack).toHaveLength(800);
    expect(typeof entry.ts).toBe('number');
  });

  it('keeps the last ten of many crashes', () => {
    for (let n = 0; n < 12; n += 1) recordPaneError('group:g', `crash ${n}`);
    expect(storedList().map((entry) => entry.msg)).toEqual(Array.from({ length: 10 }, (_, n) => `crash ${n + 2}`));
  });

  it('ignores storage that refuses', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => recordPaneError('group:g', new Error('x'))).not.toThrow();
    expect(host.logToHost).toHaveBeenCalledTimes(1);
  });
});
