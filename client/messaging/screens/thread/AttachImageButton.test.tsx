import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ServiceRefusal } from '../../../foundation/http';
import { ensureMessagingTexts } from '../../../foundation/i18n';
import { applyLanguage } from '../../../foundation/settings';
import { initialMessageState, useMessageStore } from '../../messages/messageStore';
import type { Message } from '../../types';
import { AttachImageButton } from './AttachImageButton';

const toasts = vi.hoisted(() => ({ showError: vi.fn(), showWarning: vi.fn() }));
vi.mock('../../../foundation/toast', async (importOriginal) => ({ ...(await importOriginal<object>()), ...toasts }));
const upload = vi.hoisted(() => ({ uploadImage: vi.fn() }));
vi.mock('../../messages/imageUpload', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../messages/imageUpload')>();
  upload.uploadImage.mockImplementation(original.uploadImage);
  return { ...original, uploadImage: upload.uploadImage };
});

const api = vi.hoisted(() => ({ postMessage: vi.fn() }));
vi.mock('../../messages/messageApi', async (importOriginal) => ({ ...(await importOriginal<object>()), ...api }));

const realSendMessage = useMessageStore.getState().sendMessage;
const sendMessage = vi.fn(async () => ({}) as Message);
const onSent = vi.fn();
const png = new File(['png'], 'cat.png', { type: 'image/png' });

function renderButton(encrypted = false, name = 'Attach image') {
  render(<AttachImageButton chatId="c1" encrypted={encrypted} replyToId="m7" onSent={onSent} />);
  const button = screen.getByRole('button', { name });
  const input = button.previousElementSibling as HTMLInputElement;
  return { button, input };
}

async function pick(input: HTMLInputElement, file: File) {
  await act(async () => {
    fireEvent.change(input, { target: { files: [file] } });
  });
}

beforeEach(() => {
  vi.clearAllMocks();
  useMessageStore.setState({ ...initialMessageState, sendMessage } as never);
});

afterEach(async () => {
  cleanup();
  await applyLanguage('en');
});

describe('AttachImageButton', () => {
  it('sends the uploaded image to the chat as the reply, then reports it sent', async () => {
    upload.uploadImage.mockResolvedValueOnce('/uploads/images/cat.png');
    const { input } = renderButton();
    await pick(input, png);
    expect(sendMessage).toHaveBeenCalledWith('c1', '/uploads/images/cat.png', 'm7', 'image');
    expect(onSent).toHaveBeenCalledTimes(1);
    expect(toasts.showError).not.toHaveBeenCalled();
  });

  it.each<[string, File, () => void, string]>([
    [
      'a file that is not an image',
      new File(['x'], 'notes.txt', { type: 'text/plain' }),
      () => undefined,
      'Unsupported file format. Allowed: JPG, PNG, WEBP, GIF, AVIF.',
    ],
    ['a failed upload', png, () => upload.uploadImage.mockRejectedValueOnce(new Error('')), 'Failed to upload image'],
  ])('shows %s and keeps the reply', async (_name, file, arrange, text) => {
    arrange();
    const { button, input } = renderButton();
    await pick(input, file);
    expect(toasts.showError).toHaveBeenCalledWith(text);
    expect(onSent).not.toHaveBeenCalled();
    expect((button as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows a failed send once, in the message store's words, and keeps the reply", async () => {
    // The real store: it reports the refusal itself, so the button must not report it again.
    useMessageStore.setState({ ...initialMessageState, sendMessage: realSendMessage } as never);
    api.postMessage.mockRejectedValueOnce(new ServiceRefusal({ success: false, error: 'Chat is read-only' }, ''));
    upload.uploadImage.mockResolvedValueOnce('/uploads/images/cat.png');
    const { button, input } = renderButton();
    await pick(input, png);
    expect(api.postMessage).toHaveBeenCalledTimes(1);
    expect(toasts.showError.mock.calls).toEqual([['Chat is read-only']]);
    expect(onSent).not.toHaveBeenCalled();
    expect((button as HTMLButtonElement).disabled).toBe(false);
  });

  it('refuses images in an encrypted chat before any file is picked', async () => {
    await ensureMessagingTexts('ru');
    await applyLanguage('ru');
    const click = vi.spyOn(HTMLInputElement.prototype, 'click');
    const { button } = renderButton(true, 'Прикрепить изображение');
    fireEvent.click(button);
    expect(toasts.showWarning).toHaveBeenCalledWith('В E2EE-чате сейчас поддерживаются только текстовые сообщения');
    expect(click).not.toHaveBeenCalled();
  });

  it('never uploads a file that reaches the input of an encrypted chat', async () => {
    const { input } = renderButton(true);
    await pick(input, png);
    expect(upload.uploadImage).not.toHaveBeenCalled();
    expect(sendMessage).not.toHaveBeenCalled();
    expect(toasts.showWarning).toHaveBeenCalledTimes(1);
  });
});
