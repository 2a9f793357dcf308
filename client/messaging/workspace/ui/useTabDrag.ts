// Pointer handling for dragging a tab to another pane. The drag's state lives
// here, outside the workspace store, until release; only the pane under the
// pointer and the dragged title reach the screen.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from 'react';
import {
  IDLE_TAB_DRAG,
  isTabDragStarted,
  moveTabDrag,
  pressTab as pressTabState,
  releaseTabDrag,
  type TabDragState,
} from '../tabDrag';
import { useWorkspaceStore } from '../workspaceStore';
import type { WorkspaceDocument } from '../workspaceTypes';

export interface TabDragView {
  title: string;
  targetGroupId: string | null;
}

/** The pane id of the nearest element under the point that carries one. */
function paneUnder(x: number, y: number): string | null {
  const element = document.elementFromPoint(x, y);
  return element?.closest<HTMLElement>('[data-pane-id]')?.dataset.paneId ?? null;
}

function viewOf(state: TabDragState): TabDragView | null {
  return state.phase === 'dragging' ? { title: state.drag.title, targetGroupId: state.targetGroupId } : null;
}

export function useTabDrag() {
  const state = useRef<TabDragState>(IDLE_TAB_DRAG);
  const detach = useRef<(() => void) | null>(null);
  const [view, setView] = useState<TabDragView | null>(null);

  const update = (next: TabDragState) => {
    const previous = state.current;
    state.current = next;
    if (isTabDragStarted(next) !== isTabDragStarted(previous)) {
      document.body.style.userSelect = isTabDragStarted(next) ? 'none' : '';
    }
    if (next !== previous) {
      setView((current) => {
        const shown = viewOf(next);
        return current?.title === shown?.title && current?.targetGroupId === shown?.targetGroupId ? current : shown;
      });
    }
  };

  const finish = useCallback((outcome: ReturnType<typeof releaseTabDrag> | null) => {
    detach.current?.();
    detach.current = null;
    update(IDLE_TAB_DRAG);
    document.body.style.userSelect = '';
    const store = useWorkspaceStore.getState();
    if (outcome?.kind === 'move') store.moveDocumentToGroup(outcome.documentId, outcome.from, outcome.to);
    else if (outcome?.kind === 'activate') store.activateDocument(outcome.groupId, outcome.documentId);
  }, []);

  const pressTab = useCallback(
    (event: PointerEvent, groupId: string, tab: WorkspaceDocument, title: string) => {
      if (event.button !== 0) return;
      detach.current?.();
      update(
        pressTabState(
          { documentId: tab.id, sourceGroupId: groupId, title, startX: event.clientX, startY: event.clientY },
          event.button,
        ),
      );
      const onMove = (move: globalThis.PointerEvent) =>
        update(moveTabDrag(state.current, move.clientX, move.clientY, paneUnder(move.clientX, move.clientY)));
      const onUp = (up: globalThis.PointerEvent) =>
        finish(
          releaseTabDrag(
            state.current,
            isTabDragStarted(state.current) ? paneUnder(up.clientX, up.clientY) : undefined,
          ),
        );
      const onCancel = () => finish(null);
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onUp);
      window.addEventListener('pointercancel', onCancel);
      detach.current = () => {
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onUp);
        window.removeEventListener('pointercancel', onCancel);
      };
    },
    [finish],
  );

  useEffect(() => () => finish(null), [finish]);

  return { drag: view, pressTab };
}
