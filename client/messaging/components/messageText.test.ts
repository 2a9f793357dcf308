import { describe, expect, it } from 'vitest';
import { emojiOnlyCount, emojiOnlySize, hasMarkdownMarkers, messageImageUrl, withoutUrls } from './messageText';

describe('hasMarkdownMarkers', () => {
  it.each<[string, string, boolean]>([
    ['double asterisks', '**bold**', true],
    ['one single asterisk', 'a * b', false],
    ['double underscores', '__init__ method', true],
    ['strike', '~~gone~~', true],
    ['link', 'see [docs](https://example.org)', true],
    ['brackets without target', 'see [docs] (later)', false],
    ['heading at line start', 'intro\n## Title', true],
    ['hash without space', '#hashtag', false],
    ['hash mid-line', 'issue # 5', false],
    ['code fence', '```\ncode\n```', true],
    ['inline code', 'run `npm test` now', true],
    ['lone backtick', 'it`s fine', false],
    ['plain text', 'hello, world', false],
  ])('%s', (_name, text, expected) => {
    expect(hasMarkdownMarkers(text)).toBe(expected);
  });
});

describe('emoji-only text', () => {
  it.each<[string, string, number]>([
    ['one emoji', '😀', 1],
    ['three emoji with spaces', '😀 🎉  👍', 3],
    ['flag pair', '🇩🇪', 1],
    ['two flags', '🇩🇪🇫🇷', 2],
    ['ZWJ family is one grapheme', '👨‍👩‍👧‍👦', 1],
    ['skin tone', '👍🏽', 1],
    ['skin tone inside a ZWJ sequence', '🧑🏽‍💻', 1],
    ['heart with variation selector', '❤️', 1],
    ['keycap', '1️⃣', 1],
    ['subdivision flag', '🏴󠁧󠁢󠁥󠁮󠁧󠁿', 1],
    ['word followed by an emoji', 'ok 👍', 0],
    ['emoji followed by punctuation', '👍!', 0],
    ['bare digit', '1', 0],
    ['Cyrillic word and an emoji', 'привет 😀', 0],
    ['the information sign, an emoji that is also a letter', 'ℹ️ 👍', 2],
    ['emoji and a dash beyond ASCII', '😀 —', 0],
    ['CJK text', '你好', 0],
    ['empty', '', 0],
    ['only spaces', '   ', 0],
  ])('%s', (_name, text, expected) => {
    expect(emojiOnlyCount(text)).toBe(expected);
  });

  it.each<[string, ReturnType<typeof emojiOnlySize>]>([
    ['🔥', 'single'],
    ['🔥🔥', 'few'],
    ['🔥🔥🔥', 'few'],
    ['🔥🔥🔥🔥', 'many'],
    ['fire 🔥', null],
  ])('%s is sized %s', (text, size) => {
    expect(emojiOnlySize(text)).toBe(size);
  });
});

describe('withoutUrls', () => {
  it.each<[string, string]>([
    ['look https://example.org/a?b=1 here', 'look here'],
    ['www.example.org\n\nnice', 'nice'],
    ['http://a.b', ''],
    ['no links  at\tall', 'no links at all'],
  ])('%j → %j', (text, expected) => {
    expect(withoutUrls(text)).toBe(expected);
  });
});

describe('messageImageUrl', () => {
  it.each<[string, string | undefined, string, string | null]>([
    ['image type with an upload path', 'image', '/uploads/images/a.png', '/uploads/images/a.png'],
    [
      'image type with a web address of any shape',
      'image',
      'https://cdn.example.org/pic',
      'https://cdn.example.org/pic',
    ],
    ['image type with a Markdown image', 'image', '![cat](https://example.org/c.jpg)', 'https://example.org/c.jpg'],
    ['image type refuses a script address', 'image', 'javascript:alert(1)', null],
    ['image type refuses a Markdown image with a data address', 'image', '![x](data:image/png;base64,AAAA)', null],
    [
      'text that is an image address with a query',
      'text',
      'https://example.org/a.webp?size=2',
      'https://example.org/a.webp?size=2',
    ],
    ['text that is a page address', 'text', 'https://example.org/page', null],
    ['text with an image address inside a sentence', 'text', 'see https://example.org/a.png', null],
    ['text that is an uploaded image path', undefined, '/uploads/images/x.GIF', '/uploads/images/x.GIF'],
    ['text that is another upload path', 'text', '/uploads/files/x.png', null],
  ])('%s', (_name, type, content, expected) => {
    expect(messageImageUrl({ type, content })).toBe(expected);
  });
});
