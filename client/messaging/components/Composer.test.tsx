import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { HttpError } from '../../foundation/http';
import { resetToasts, ToastStack } from '../../foundation/toast';
import { useMessageStore } from '../messages/messageStore';
import { Composer, type ComposerEditTarget } from './Composer';
import { composerKeyAction, type ComposerKey } from './composerKeys';
import { createTypingSender } from '../realtime/typing';

const http = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), patch: vi.fn(), delete: vi.fn() }));
vi.mock('../../foundation/http', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  apiClient: http,
}));

afterEach(() => {
  cleanup();
});

const plain: ComposerKey = { key: 'Enter', shiftKey: false, ctrlKey: false, metaKey: false };

describe('composerKeyAction', () => {
  it.each<[string, Partial<ComposerKey>, boolean, ReturnType<typeof composerKeyAction>]>([
    ['Enter sends', {}, false, 'send'],
    ['Shift+Enter breaks the line', { shiftKey: true }, false, 'newline'],
    ['Ctrl+Enter breaks the line', { ctrlKey: true }, false, 'newline'],
    ['Meta+Enter breaks the line', { metaKey: true }, false, 'newline'],
    ['Enter on a touch device breaks the line', {}, true, 'newline'],
    ['Enter confirming an input method word does nothing', { isComposing: true }, false, 'none'],
    ['another key does nothing', { key: 'a' }, false, 'none'],
  ])('%s', (_name, change, touch, expected) => {
    expect(composerKeyAction({ ...plain, ...change }, touch)).toBe(expected);
  });
});

function setup(options: { editing?: ComposerEditTarget | null; submit?: (text: string) => Promise<void> } = {}) {
  const onSubmit = vi.fn(options.submit ?? (async () => undefined));
  const emitTyping = vi.fn();
  render(
    <Composer
      placeholder="Message"
      editing={options.editing ?? null}
      replyTo={null}
      onCancelEdit={() => undefined}
      onCancelReply={() => undefined}
      onSubmit={onSubmit}
      typing={createTypingSender('c1', emitTyping)}
    />,
  );
  const field = screen.getByLabelText('Message') as HTMLTextAreaElement;
  return { field, onSubmit, emitTyping };
}

describe('Composer', () => {
  it('sends the trimmed text on Enter, clears the field and ends typing', async () => {
    const { field, onSubmit, emitTyping } = setup();
    fireEvent.change(field, { target: { value: '  hello  ' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect(onSubmit).toHaveBeenCalledWith('hello');
    expect(field.value).toBe('');
    expect(emitTyping.mock.calls).toEqual([
      ['typing:start', { chatId: 'c1' }],
      ['typing:stop', { chatId: 'c1' }],
    ]);
  });

  it('inserts a line break at the cursor on Shift+Enter without sending', () => {
    const { field, onSubmit } = setup();
    fireEvent.change(field, { target: { value: 'ab' } });
    field.setSelectionRange(1, 1);
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    expect(field.value).toBe('a\nb');
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('sends nothing for blank text', async () => {
    const { field, onSubmit } = setup();
    fireEvent.change(field, { target: { value: '   \n ' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('keeps the text when sending fails', async () => {
    const { field } = setup({ submit: async () => Promise.reject(new Error('Failed to send message')) });
    fireEvent.change(field, { target: { value: 'keep me' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect(field.value).toBe('keep me');
  });

  it('puts the edited message into the field and shows the edit banner', () => {
    const { field } = setup({ editing: { messageId: 'm1', content: 'old text' } });
    expect(field.value).toBe('old text');
    expect(screen.getByText('Редактирование сообщения')).toBeTruthy();
  });

  it('inserts an emoji from the grid at the cursor', () => {
    const { field } = setup();
    fireEvent.change(field, { target: { value: 'ab' } });
    field.setSelectionRange(1, 1);
    fireEvent.click(screen.getByRole('button', { name: 'Выберите эмодзи' }));
    const grid = screen.getByRole('dialog', { name: 'Выберите эмодзи' });
    expect(grid.querySelectorAll('button')).toHaveLength(164);
    fireEvent.click(grid.querySelectorAll('button')[0]);
    expect(field.value).toBe('a😀b');
  });
});

describe('Composer with the message store', () => {
  const refusal = (message: string) =>
    new HttpError(
      'ERR_BAD_RESPONSE',
      { method: 'POST', url: '/chats/c1/messages' },
      { status: 403, data: { success: false, error: 'Forbidden', message }, headers: new Headers() },
    );

  it.each([
    [
      'a send',
      null,
      http.post,
      (text: string) =>
        useMessageStore
          .getState()
          .sendMessage('c1', text)
          .then(() => undefined),
    ],
    [
      'an edit',
      { messageId: 'm1', content: 'old' },
      http.patch,
      (text: string) =>
        useMessageStore
          .getState()
          .updateMessage('m1', text)
          .then(() => undefined),
    ],
  ])('shows why %s failed and keeps the text', async (_name, editing, method, submit) => {
    resetToasts();
    render(<ToastStack />);
    method.mockRejectedValueOnce(refusal('You are not a member of this chat'));
    const { field } = setup({ editing, submit });
    fireEvent.change(field, { target: { value: 'keep me' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect(await screen.findByText('You are not a member of this chat')).toBeTruthy();
    expect(field.value).toBe('keep me');
  });
});
