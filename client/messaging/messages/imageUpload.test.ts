import { describe, expect, it } from 'vitest';
import { MAX_IMAGE_BYTES, imageFileProblem, imageUploadHint } from './imageUpload';

describe('image upload checks', () => {
  it.each([
    ['a PNG at the limit', { type: 'image/png', size: MAX_IMAGE_BYTES }, null],
    ['AVIF', { type: 'image/avif', size: 10 }, null],
    ['SVG', { type: 'image/svg+xml', size: 10 }, 'Unsupported file format. Allowed: JPG, PNG, WEBP, GIF, AVIF.'],
    ['no type', { type: '', size: 10 }, 'Unsupported file format. Allowed: JPG, PNG, WEBP, GIF, AVIF.'],
    [
      'one byte over 5 MB',
      { type: 'image/jpeg', size: MAX_IMAGE_BYTES + 1 },
      'File is too large. Maximum size is 5 MB.',
    ],
  ])('%s', (_name, file, problem) => {
    expect(imageFileProblem(file)).toBe(problem);
  });

  it('writes the limit with at most one decimal', () => {
    expect(imageFileProblem({ type: 'image/gif', size: 3 * 1024 * 1024 }, 2.5 * 1024 * 1024)).toBe(
      'File is too large. Maximum size is 2.5 MB.',
    );
    expect(imageUploadHint()).toBe('JPG, PNG, WEBP, GIF, AVIF • max 5 MB');
  });
});
