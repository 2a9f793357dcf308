import { describe, expect, it } from 'vitest';
import {
  IDLE_TAB_DRAG,
  isTabDragStarted,
  moveTabDrag,
  pressTab,
  releaseTabDrag,
  type PendingTabDrag,
  type TabDragState,
} from './tabDrag';

const press: PendingTabDrag = {
  documentId: 'doc:wallet',
  sourceGroupId: 'group:L',
  title: 'Wallet',
  startX: 100,
  startY: 50,
};

describe('tab drag', () => {
  it.each<[string, number, number, ReturnType<typeof releaseTabDrag>]>([
    [
      '5 px then release activates the tab',
      105,
      50,
      { kind: 'activate', groupId: 'group:L', documentId: 'doc:wallet' },
    ],
    [
      'a diagonal move under 6 px (4, 4) still activates',
      104,
      54,
      { kind: 'activate', groupId: 'group:L', documentId: 'doc:wallet' },
    ],
    [
      'exactly 6 px starts the drag and moves',
      100,
      56,
      { kind: 'move', documentId: 'doc:wallet', from: 'group:L', to: 'group:R' },
    ],
    [
      'a diagonal move of 6 px or more (5, 5) moves',
      95,
      45,
      { kind: 'move', documentId: 'doc:wallet', from: 'group:L', to: 'group:R' },
    ],
  ])('%s', (_name, x, y, outcome) => {
    const state = moveTabDrag(pressTab(press), x, y, 'group:R');
    expect(releaseTabDrag(state, 'group:R')).toEqual(outcome);
  });

  it('keeps the very same pending state for small moves', () => {
    const pending = pressTab(press);
    expect(moveTabDrag(pending, 103, 52, 'group:R')).toBe(pending);
    expect(isTabDragStarted(pending)).toBe(false);
  });

  it.each<[string, string | null]>([
    ['its own pane', 'group:L'],
    ['no pane', null],
  ])('a started drag released over %s does nothing', (_name, target) => {
    const dragging = moveTabDrag(pressTab(press), 200, 50, target);
    expect(isTabDragStarted(dragging)).toBe(true);
    expect(dragging).toMatchObject({ targetGroupId: null });
    expect(releaseTabDrag(dragging, target)).toEqual({ kind: 'none' });
  });

  it('tracks the pane under the pointer and uses the last one when release names none', () => {
    let state: TabDragState = moveTabDrag(pressTab(press), 200, 50, 'group:R');
    state = moveTabDrag(state, 220, 50, 'group:L');
    expect(state).toMatchObject({ targetGroupId: null });
    state = moveTabDrag(state, 240, 50, 'group:X');
    expect(moveTabDrag(state, 241, 50, 'group:X')).toBe(state);
    expect(releaseTabDrag(state)).toEqual({ kind: 'move', documentId: 'doc:wallet', from: 'group:L', to: 'group:X' });
  });

  it.each<[string, TabDragState]>([
    ['idle', IDLE_TAB_DRAG],
    ['a secondary-button press', pressTab(press, 2)],
  ])('%s releases to nothing', (_name, state) => {
    expect(moveTabDrag(state, 300, 300, 'group:R')).toBe(state);
    expect(releaseTabDrag(state, 'group:R')).toEqual({ kind: 'none' });
  });
});
