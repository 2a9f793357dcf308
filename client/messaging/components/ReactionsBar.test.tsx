import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { MessageReaction } from '../types';
import { ReactionsBar } from './ReactionsBar';

afterEach(cleanup);

function draw(fields: { reactions?: MessageReaction[]; pickerOpen?: boolean; revealed?: boolean } = {}) {
  render(
    <ReactionsBar
      reactions={fields.reactions ?? []}
      pickerOpen={fields.pickerOpen ?? false}
      busy={false}
      align="start"
      addLabel="Add reaction"
      revealed={fields.revealed ?? false}
      onToggle={vi.fn()}
      onPickerChange={vi.fn()}
    />,
  );
  return screen.getByRole('button', { name: 'Add reaction' });
}

describe('the add-reaction button', () => {
  it.each<[string, Parameters<typeof draw>[0], boolean]>([
    ['out of sight, it holds its place without an icon', {}, false],
    ['under the pointer, it shows its icon', { revealed: true }, true],
    ['beside reactions, it shows its icon', { reactions: [{ emoji: '👍', count: 1, reactedByMe: false }] }, true],
    ['with its picker open, it shows its icon', { pickerOpen: true }, true],
  ])('%s', (_name, fields, drawn) => {
    expect(draw(fields).querySelector('svg') !== null).toBe(drawn);
  });

  it('shows its icon to a keyboard that reaches it, and hides it again when the keyboard leaves', () => {
    const button = draw();
    fireEvent.focus(button);
    expect(button.querySelector('svg')).not.toBeNull();
    fireEvent.blur(button);
    expect(button.querySelector('svg')).toBeNull();
  });
});
