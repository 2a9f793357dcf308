// Dragging a tab to another pane, as a pure state machine. The drag lives
// outside the workspace store until release; the UI feeds it pointer events
// and applies the release's outcome.

/** A pointer must travel this far (Euclidean, in pixels) from the press before the drag starts; exactly 6 starts it. */
export const TAB_DRAG_THRESHOLD_PX = 6;

export interface PendingTabDrag {
  documentId: string;
  sourceGroupId: string;
  title: string;
  startX: number;
  startY: number;
}

export type TabDragState =
  | { phase: 'idle' }
  /** Pressed, not yet moved far enough: a release activates the tab. */
  | { phase: 'pending'; drag: PendingTabDrag }
  /** Dragging (text selection off); `targetGroupId` is the pane under the pointer when it is not the source. */
  | { phase: 'dragging'; drag: PendingTabDrag; targetGroupId: string | null };

export type TabDragOutcome =
  | { kind: 'move'; documentId: string; from: string; to: string }
  | { kind: 'activate'; groupId: string; documentId: string }
  | { kind: 'none' };

export const IDLE_TAB_DRAG: TabDragState = { phase: 'idle' };

/** A press on a tab: a pending drag for the primary button (0), nothing for others. */
export function pressTab(drag: PendingTabDrag, button = 0): TabDragState {
  return button === 0 ? { phase: 'pending', drag } : IDLE_TAB_DRAG;
}

/** A pane only counts as a drop target when it is not the tab's own pane. */
function dropTarget(drag: PendingTabDrag, groupIdUnderPointer: string | null): string | null {
  return groupIdUnderPointer !== null && groupIdUnderPointer !== drag.sourceGroupId ? groupIdUnderPointer : null;
}

/**
 * A pointer move to (x, y) over the pane `groupIdUnderPointer` (null over
 * none). Moves closer than the threshold to the press leave a pending drag as
 * it is; the same state object comes back whenever nothing changes.
 */
export function moveTabDrag(
  state: TabDragState,
  x: number,
  y: number,
  groupIdUnderPointer: string | null,
): TabDragState {
  if (state.phase === 'idle') return state;
  const { drag } = state;
  if (state.phase === 'pending') {
    if (Math.hypot(x - drag.startX, y - drag.startY) < TAB_DRAG_THRESHOLD_PX) return state;
    return { phase: 'dragging', drag, targetGroupId: dropTarget(drag, groupIdUnderPointer) };
  }
  const targetGroupId = dropTarget(drag, groupIdUnderPointer);
  return targetGroupId === state.targetGroupId ? state : { ...state, targetGroupId };
}

/**
 * What a release does: a started drag over another pane moves the document
 * there; a press that never became a drag activates the tab; anything else
 * does nothing. `targetGroupId` is the pane under the pointer at release;
 * left out, the last target the moves found counts. The state afterwards is
 * `IDLE_TAB_DRAG`.
 */
export function releaseTabDrag(state: TabDragState, targetGroupId?: string | null): TabDragOutcome {
  if (state.phase === 'idle') return { kind: 'none' };
  const { drag } = state;
  if (state.phase === 'pending') {
    return { kind: 'activate', groupId: drag.sourceGroupId, documentId: drag.documentId };
  }
  const target = targetGroupId === undefined ? state.targetGroupId : dropTarget(drag, targetGroupId);
  return target === null
    ? { kind: 'none' }
    : { kind: 'move', documentId: drag.documentId, from: drag.sourceGroupId, to: target };
}

/** Whether the drag has started, i.e. text selection is off and a drop target may show. */
export function isTabDragStarted(state: TabDragState): boolean {
  return state.phase === 'dragging';
}
