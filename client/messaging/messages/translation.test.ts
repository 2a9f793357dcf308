import { describe, expect, it, vi } from 'vitest';
import { HttpError } from '../../foundation/http';
import { canTranslate, createMessageTranslations, translationTarget } from './translation';

describe('translationTarget', () => {
  it.each([
    ['ru', 'ru'],
    ['ru-RU', 'ru'],
    ['uk', 'ua'],
    ['ua', 'ua'],
    ['en-GB', 'en'],
    ['de', 'en'],
    [undefined, 'en'],
  ])('%s → %s', (language, expected) => {
    expect(translationTarget(language)).toBe(expected);
  });
});

describe('canTranslate', () => {
  it.each([
    ['text', { content: 'hi' }, false, true],
    ['blank text', { content: '  ' }, false, false],
    ['a missed call', { content: 'x', type: 'call_missed' }, false, false],
    ['an order context', { content: 'x', type: 'order_context' }, false, false],
    ['a transfer', { content: 'x', metadata: { transaction: {} } }, false, false],
    ['an image', { content: 'https://x/y.png', type: 'image' }, true, false],
  ])('%s', (_name, message, isImage, expected) => {
    expect(canTranslate(message, isImage)).toBe(expected);
  });
});

describe('message translations', () => {
  it('shows, then hides, without a second request; another language asks again', async () => {
    const translate = vi.fn(async (id: string, language: string) => `${id} in ${language}`);
    const translations = createMessageTranslations(translate);
    expect(await translations.toggle('m1', 'ru')).toEqual({ kind: 'shown', text: 'm1 in ru', requested: true });
    expect(translations.shownText('m1')).toBe('m1 in ru');
    expect(await translations.toggle('m1', 'ru')).toEqual({ kind: 'hidden' });
    expect(translations.shownText('m1')).toBeNull();
    expect(await translations.toggle('m1', 'ru')).toEqual({ kind: 'shown', text: 'm1 in ru', requested: false });
    expect(translate).toHaveBeenCalledTimes(1);
    await translations.toggle('m1', 'en');
    expect(translate).toHaveBeenCalledTimes(2);
  });

  it('runs one request per message and language at a time', async () => {
    let finish!: (text: string) => void;
    const translate = vi.fn(() => new Promise<string>((resolve) => (finish = resolve)));
    const translations = createMessageTranslations(translate);
    const first = translations.toggle('m1', 'ru');
    expect(await translations.toggle('m1', 'ru')).toEqual({ kind: 'busy' });
    finish('готово');
    expect(await first).toMatchObject({ kind: 'shown', text: 'готово' });
    expect(translate).toHaveBeenCalledTimes(1);
  });

  it("reports the service's error, else the fixed text", async () => {
    const failing = createMessageTranslations(async () => {
      throw new HttpError(
        'ERR_BAD_RESPONSE',
        { method: 'POST', url: '/messages/m1/translate' },
        { status: 502, data: { error: 'quota' }, headers: new Headers() },
      );
    });
    expect(await failing.toggle('m1', 'en')).toEqual({ kind: 'failed', error: 'quota' });
    const silent = createMessageTranslations(async () => {
      throw new Error('');
    });
    expect(await silent.toggle('m1', 'en')).toEqual({ kind: 'failed', error: 'Failed to translate message' });
  });
});
