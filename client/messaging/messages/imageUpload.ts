// Uploading an image to the service (chat attachments, product editor,
// profile pictures): type and size checks, then a multipart post.
import { apiClient, getErrorMessage, type ApiEnvelope } from '../../foundation/http';

export const ACCEPTED_IMAGE_TYPES = ['image/jpeg', 'image/png', 'image/webp', 'image/gif', 'image/avif'] as const;
export const MAX_IMAGE_BYTES = 5 * 1024 * 1024;
export const IMAGE_FORMATS_LABEL = 'JPG, PNG, WEBP, GIF, AVIF';
export const UNSUPPORTED_IMAGE_TEXT = 'Unsupported file format. Allowed: JPG, PNG, WEBP, GIF, AVIF.';
export const IMAGE_UPLOAD_FAILED = 'Failed to upload image';

/** Megabytes with at most one decimal: 5, 2.5. */
export function megabytes(bytes: number): string {
  return String(Math.round((bytes / (1024 * 1024)) * 10) / 10);
}

/** "JPG, PNG, WEBP, GIF, AVIF • max 5 MB". */
export function imageUploadHint(maxBytes: number = MAX_IMAGE_BYTES): string {
  return `${IMAGE_FORMATS_LABEL} • max ${megabytes(maxBytes)} MB`;
}

/** The reason a file cannot be uploaded, or null when it can. */
export function imageFileProblem(file: Pick<File, 'type' | 'size'>, maxBytes: number = MAX_IMAGE_BYTES): string | null {
  if (!(ACCEPTED_IMAGE_TYPES as readonly string[]).includes(file.type)) return UNSUPPORTED_IMAGE_TEXT;
  if (file.size > maxBytes) return `File is too large. Maximum size is ${megabytes(maxBytes)} MB.`;
  return null;
}

/** Uploads the image and answers its stored URL. Throws with the text to show. */
export async function uploadImage(file: File): Promise<string> {
  const problem = imageFileProblem(file);
  if (problem) throw new Error(problem);
  const form = new FormData();
  form.append('file', file);
  let body: ApiEnvelope<{ url?: string } | null> | undefined;
  try {
    const response = await apiClient.post<ApiEnvelope<{ url?: string } | null>>('/uploads/image', form, {
      headers: { 'Content-Type': 'multipart/form-data' },
    });
    body = response.data;
  } catch (error) {
    throw new Error(getErrorMessage(error, IMAGE_UPLOAD_FAILED));
  }
  if (!body?.success || !body.data?.url) throw new Error(IMAGE_UPLOAD_FAILED);
  return body.data.url;
}
