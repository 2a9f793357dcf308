import { describe, expect, it } from 'vitest';
import { HttpError } from '../../foundation/http';
import { canShareMessage, formatFileSize, shareCreationFailure, shareLinkOrigin } from './shareLinks';

describe('shareLinkOrigin', () => {
  const builtIn = 'https://zelta.example';
  it.each([
    [
      'the setting wins, reduced to its origin',
      'https://pub.example/some/path',
      'https://app.example',
      'https:',
      'https://pub.example',
    ],
    ["the page's own origin without a setting", undefined, 'https://app.example', 'https:', 'https://app.example'],
    ['a blank setting counts as none', '  ', 'http://localhost:5173', 'http:', 'http://localhost:5173'],
    ["the desktop app's local origin uses the built-in one", undefined, 'zelta://app', 'zelta:', builtIn],
    ['an opaque page origin uses the built-in one', undefined, 'null', 'zelta:', builtIn],
  ])('%s', (_name, setting, pageOrigin, pageProtocol, expected) => {
    expect(shareLinkOrigin({ setting, pageOrigin, pageProtocol, builtIn })).toBe(expected);
  });
});

describe('canShareMessage', () => {
  it.each([
    ['text', { type: 'text', content: 'hi' }, true],
    ['blank text', { type: 'text', content: ' ' }, false],
    ['image', { type: 'image', content: 'https://x' }, true],
    ['cloud file with an id', { type: 'cloud_file', content: '', metadata: { cloudFile: { fileId: 'f' } } }, true],
    ['cloud file without one', { type: 'cloud_file', content: 'a', metadata: { cloudFile: {} } }, false],
    ['peer file', { type: 'file', content: 'a.pdf' }, false],
  ])('%s', (_name, message, expected) => {
    expect(canShareMessage(message)).toBe(expected);
  });
});

describe('shareCreationFailure', () => {
  const failure = (status: number, data: object) =>
    new HttpError(
      'ERR_BAD_RESPONSE',
      { method: 'POST', url: '/messages/m1/shares' },
      { status, data, headers: new Headers() },
    );
  it.each([
    [
      '404: not deployed, WARN',
      failure(404, { error: 'x' }),
      'Публикация сообщений пока недоступна на текущем сервере',
      'WARN',
    ],
    ["the service's error first, ERROR", failure(500, { message: 'm', error: 'e' }), 'e', 'ERROR'],
    ['a failure without text', new Error(''), 'Не удалось создать ссылку на сообщение', 'ERROR'],
  ])('%s', (_name, error, text, level) => {
    expect(shareCreationFailure(error)).toEqual({ text, level });
  });
});

describe('formatFileSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024, '5.0 MB'],
    [1.25 * 1024 ** 3, '1.3 GB'],
    [undefined, '0 B'],
  ])('%s → %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});
