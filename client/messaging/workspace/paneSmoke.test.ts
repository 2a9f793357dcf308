import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initialChatPaneLayout } from './chatPaneLayout';
import { resetChatPaneLayoutStoreForTests, useChatPaneLayoutStore } from './chatPaneLayoutStore';
import { resetPaneSmokeForTests, runPaneSmokeCheck } from './paneSmoke';

const host = vi.hoisted(() => {
  const calls: string[] = [];
  return {
    calls,
    triggered: vi.fn(async () => true),
    logToHost: vi.fn(async (message: string, level = 'INFO') => {
      calls.push(`${level} ${message}`);
    }),
    clear: vi.fn(async () => {
      calls.push('clear');
    }),
  };
});
vi.mock('../../foundation/host/desktopCommands', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  logToHost: host.logToHost,
  isPaneSmokeTriggered: host.triggered,
  clearPaneSmokeTrigger: host.clear,
}));

const ID = '__pane_smoke__1700000000000';
const now = () => 1_700_000_000_000;
/** The smoke check's own lines and the clear, without the pane operations' DEBUG lines. */
const smokeLines = () => host.calls.filter((line) => !line.startsWith('DEBUG'));

// Tests below replace store operations; each test starts from the real ones.
const realOperations = useChatPaneLayoutStore.getState();

beforeEach(() => {
  useChatPaneLayoutStore.setState(realOperations, true);
  host.calls.length = 0;
  host.triggered.mockResolvedValue(true);
  resetPaneSmokeForTests();
  resetChatPaneLayoutStoreForTests({ ...initialChatPaneLayout, leftTabIds: ['keep'], leftActiveChatId: 'keep' });
});

describe('runPaneSmokeCheck', () => {
  it('moves the chat to the right pane, closes it there and clears the trigger', async () => {
    await runPaneSmokeCheck(now);
    expect(smokeLines()).toEqual([`INFO pane_smoke:start:${ID}`, `INFO pane_smoke:done:${ID}`, 'clear']);
    expect(host.calls).toContain(`DEBUG pane_move_chat:left->right:${ID}`);
    expect(host.calls).toContain(`DEBUG pane_close_chat:right:${ID}:next=left:keep`);
    expect(useChatPaneLayoutStore.getState()).toMatchObject({
      leftTabIds: ['keep'],
      rightTabIds: [],
      activePane: 'left',
    });
  });

  it('warns and closes the chat in the left pane when it did not reach the right one', async () => {
    useChatPaneLayoutStore.setState({ moveTabToPane: () => undefined });
    await runPaneSmokeCheck(now);
    expect(smokeLines()).toEqual([
      `INFO pane_smoke:start:${ID}`,
      `WARN pane_smoke:warn:not_moved_to_right:${ID}`,
      `INFO pane_smoke:done:${ID}`,
      'clear',
    ]);
    expect(host.calls).toContain(`DEBUG pane_close_chat:left:${ID}:next=left:keep`);
    expect(useChatPaneLayoutStore.getState().leftTabIds).toEqual(['keep']);
  });

  it('logs an error and still clears the trigger when an operation throws', async () => {
    useChatPaneLayoutStore.setState({
      selectTabInPane: () => {
        throw new Error('broken');
      },
    });
    await runPaneSmokeCheck(now);
    expect(smokeLines()).toEqual([`INFO pane_smoke:start:${ID}`, `ERROR pane_smoke:error:${ID}`, 'clear']);
  });

  it('runs only when triggered, and only once per page start', async () => {
    host.triggered.mockResolvedValue(false);
    await runPaneSmokeCheck(now);
    expect(host.calls).toEqual([]);
    host.triggered.mockResolvedValue(true);
    await runPaneSmokeCheck(now);
    expect(host.calls).toEqual([]);
  });
});
