// The host's pane smoke check: when a tester leaves the trigger file, the
// main window opens a throw-away chat tab, moves it to the right pane and
// closes it, logging its progress to the host log.
import { clearPaneSmokeTrigger, isPaneSmokeTriggered, logToHost } from '../../foundation/host/desktopCommands';
import { useChatPaneLayoutStore } from './chatPaneLayoutStore';

let started = false;

/**
 * Runs the check at most once per page start, and only when the host says it
 * was triggered (it asks the host itself). Ends with clearing the trigger,
 * whatever happened; never rejects.
 */
export async function runPaneSmokeCheck(now: () => number = Date.now): Promise<void> {
  if (started) return;
  started = true;
  if (!(await isPaneSmokeTriggered())) return;

  const id = `__pane_smoke__${now()}`;
  try {
    await logToHost(`pane_smoke:start:${id}`, 'INFO');
    const panes = () => useChatPaneLayoutStore.getState();
    panes().setActivePane('left');
    panes().openChatInActivePane(id);
    panes().selectTabInPane('left', id);
    panes().moveTabToPane(id, 'right');
    if (panes().rightTabIds.includes(id)) {
      panes().selectTabInPane('right', id);
      panes().closeTabInPane('right', id);
    } else {
      await logToHost(`pane_smoke:warn:not_moved_to_right:${id}`, 'WARN');
      panes().closeTabInPane('left', id);
    }
    await logToHost(`pane_smoke:done:${id}`, 'INFO');
  } catch {
    await logToHost(`pane_smoke:error:${id}`, 'ERROR');
  } finally {
    await clearPaneSmokeTrigger();
  }
}

/** Lets the next call run again, as after a page start. */
export function resetPaneSmokeForTests(): void {
  started = false;
}
