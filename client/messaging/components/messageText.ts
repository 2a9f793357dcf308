// Pure rules for how a message's text is drawn: Markdown or plain, large
// emoji, links removed under a preview, and which contents count as images.

// A line starting with "#" signs and a space, a code fence, inline code,
// emphasis and strike markers, or a [text](target) link.
const MARKDOWN_MARKERS: readonly RegExp[] = [
  /\*\*/,
  /__/,
  /~~/,
  /\[[^\]\n]+\]\([^)\s]+[^)]*\)/,
  /^#{1,6}\s/m,
  /```/,
  /`[^`\n]+`/,
];

/** Whether the text carries Markdown markers and is drawn as Markdown. */
export function hasMarkdownMarkers(text: string): boolean {
  return MARKDOWN_MARKERS.some((pattern) => pattern.test(text));
}

const URL_PATTERN = /(?:https?:\/\/|www\.)\S+/gi;

/** The text shown above a link preview: its addresses removed, white space collapsed. */
export function withoutUrls(text: string): string {
  return text.replace(URL_PATTERN, ' ').replace(/\s+/g, ' ').trim();
}

// One grapheme of emoji: a flag pair, a keycap, or a pictographic sequence
// with variation selectors, skin tones, zero-width joins and tag characters
// (the subdivision flags).
const FLAG = /^\p{Regional_Indicator}{2}$/u;
const KEYCAP = /^[0-9#*]\uFE0F?\u20E3$/u;
const PICTOGRAPHIC_PART = '\\p{Extended_Pictographic}(?:\\uFE0F|\\p{Emoji_Modifier}|[\\u{E0020}-\\u{E007F}])*';
const PICTOGRAPHIC = new RegExp(`^${PICTOGRAPHIC_PART}(?:\\u200D${PICTOGRAPHIC_PART})*$`, 'u');

// Building a segmenter costs far more than using one: one serves every bubble.
let segmenter: Intl.Segmenter | null | undefined;

function* graphemes(text: string): Iterable<string> {
  if (segmenter === undefined) {
    segmenter =
      typeof Intl !== 'undefined' && 'Segmenter' in Intl
        ? new Intl.Segmenter(undefined, { granularity: 'grapheme' })
        : null;
  }
  if (!segmenter) {
    yield* text;
    return;
  }
  for (const part of segmenter.segment(text)) yield part.segment;
}

// Every emoji holds a character beyond ASCII (a keycap ends in U+20E3), and
// none but ℹ (U+2139) is a letter: most texts are told apart without
// segmenting.
const CANNOT_BE_EMOJI_ONLY = /^[\x00-\x7F]*$|(?!\u2139)\p{L}/u;

function isEmojiGrapheme(grapheme: string): boolean {
  return FLAG.test(grapheme) || KEYCAP.test(grapheme) || PICTOGRAPHIC.test(grapheme);
}

/** How many emoji the text holds when it holds nothing else (white space aside); 0 otherwise. */
export function emojiOnlyCount(text: string): number {
  if (CANNOT_BE_EMOJI_ONLY.test(text)) return 0;
  let count = 0;
  for (const grapheme of graphemes(text)) {
    if (/^\s+$/u.test(grapheme)) continue;
    if (!isEmojiGrapheme(grapheme)) return 0;
    count += 1;
  }
  return count;
}

export type EmojiSize = 'single' | 'few' | 'many';

/** One emoji largest, two or three smaller, more smaller still; null for other text. */
export function emojiOnlySize(text: string): EmojiSize | null {
  const count = emojiOnlyCount(text);
  if (count === 0) return null;
  if (count === 1) return 'single';
  return count <= 3 ? 'few' : 'many';
}

const SAFE_IMAGE_PREFIX = /^(?:https?:\/\/|\/uploads\/)/i;
const SINGLE_MARKDOWN_IMAGE = /^!\[[^\]\n]*\]\(\s*<?([^\s)>]+)>?(?:\s+"[^"]*")?\s*\)$/;
const IMAGE_URL = /^https?:\/\/\S+\.(?:png|jpe?g|webp|gif|avif|svg)(?:\?\S*)?$/i;
const UPLOADED_IMAGE_PATH = /^\/uploads\/images\/\S+\.(?:png|jpe?g|webp|gif|avif|svg)(?:\?\S*)?$/i;

/**
 * The image a message shows, or null. Only web addresses and the service's
 * upload paths count, so a `javascript:` or `data:` text never becomes an image.
 */
export function messageImageUrl(message: { type?: string; content: string }): string | null {
  const content = message.content.trim();
  if (!content) return null;
  const markdownImage = SINGLE_MARKDOWN_IMAGE.exec(content)?.[1] ?? null;
  if (message.type === 'image') {
    if (markdownImage) return SAFE_IMAGE_PREFIX.test(markdownImage) ? markdownImage : null;
    return SAFE_IMAGE_PREFIX.test(content) && !/\s/.test(content) ? content : null;
  }
  if (markdownImage) return SAFE_IMAGE_PREFIX.test(markdownImage) ? markdownImage : null;
  if (IMAGE_URL.test(content) || UPLOADED_IMAGE_PATH.test(content)) return content;
  return null;
}
