import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ActionSheet, SHEET_CLOSE_MS, sheetActions, type SheetOptions } from './ActionSheet';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('sheetActions', () => {
  const none: SheetOptions = { isOwn: false, forwardable: false, shareable: false, translatable: false };
  it.each<[string, Partial<SheetOptions>, string[]]>([
    ['someone else’s plain message', {}, ['reply']],
    [
      'someone else’s text with every option',
      { forwardable: true, shareable: true, translatable: true },
      ['reply', 'forward', 'share', 'translate'],
    ],
    [
      'one’s own message adds edit and delete last',
      { isOwn: true, translatable: true },
      ['reply', 'translate', 'edit', 'delete'],
    ],
  ])('%s', (_name, options, expected) => {
    expect(sheetActions({ ...none, ...options })).toEqual(expected);
  });
});

describe('ActionSheet', () => {
  it('runs the chosen action and closes after the slide-out', () => {
    vi.useFakeTimers();
    const onAction = vi.fn();
    const onClose = vi.fn();
    render(
      <ActionSheet
        isOwn
        forwardable={false}
        shareable={false}
        translatable
        translation="shown"
        sharing={false}
        onAction={onAction}
        onClose={onClose}
      />,
    );
    expect(screen.getByRole('menuitem', { name: 'Hide translation' })).toBeTruthy();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Редактировать' }));
    expect(onAction).toHaveBeenCalledWith('edit');
    act(() => vi.advanceTimersByTime(SHEET_CLOSE_MS - 1));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
