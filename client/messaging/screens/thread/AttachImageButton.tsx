import { useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ImagePlus } from 'lucide-react';
import { logToHost } from '../../../foundation/host';
import { showError, showWarning } from '../../../foundation/toast';
import { ACCEPTED_IMAGE_TYPES, IMAGE_UPLOAD_FAILED, imageUploadHint, uploadImage } from '../../messages/imageUpload';
import { useMessageStore } from '../../messages/messageStore';

type Props = {
  chatId: string;
  /** Encrypted chats take text only. */
  encrypted: boolean;
  /** The message the image answers, if any. */
  replyToId: string | null;
  /** After the image was sent (as the reply, when there was one). */
  onSent: () => void;
};

/** Picks an image, uploads it and sends it to the chat as an image message. */
export function AttachImageButton({ chatId, encrypted, replyToId, onSent }: Props) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const [uploading, setUploading] = useState(false);

  // An encrypted chat takes text only: the image is not even uploaded, however
  // the file reached the input.
  const refuseIfEncrypted = (): boolean => {
    if (encrypted) showWarning(t('chat.e2ee.textOnly'));
    return encrypted;
  };

  const pick = () => {
    if (!refuseIfEncrypted()) input.current?.click();
  };

  const send = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file || refuseIfEncrypted()) return;
    setUploading(true);
    try {
      const url = await uploadImage(file);
      try {
        await useMessageStore.getState().sendMessage(chatId, url, replyToId, 'image');
      } catch {
        // The message store has shown why the send failed; one toast is enough.
        return;
      }
      onSent();
    } catch (error) {
      showError(error instanceof Error && error.message ? error.message : IMAGE_UPLOAD_FAILED);
      void logToHost(`chat_image_upload_failed:${error instanceof Error ? error.message : String(error)}`, 'WARN');
    } finally {
      setUploading(false);
    }
  };

  return (
    <>
      <input
        ref={input}
        type="file"
        accept={ACCEPTED_IMAGE_TYPES.join(',')}
        hidden
        onChange={(event) => void send(event)}
      />
      <button
        type="button"
        disabled={uploading}
        aria-label={t('chat.attachImage', 'Attach image')}
        title={imageUploadHint()}
        onClick={pick}
        className="rounded-full p-2 text-gray-500 hover:bg-gray-100 disabled:opacity-50 dark:text-gray-400 dark:hover:bg-gray-800"
      >
        <ImagePlus aria-hidden className="h-5 w-5" />
      </button>
    </>
  );
}
