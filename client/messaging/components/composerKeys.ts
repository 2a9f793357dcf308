// What a key press in the composer does. Enter sends on devices with a
// keyboard; with Ctrl, Shift or Meta it breaks the line; on touch devices
// Enter always breaks the line (the send button sends).

export interface ComposerKey {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  /** An input method is still composing (e.g. Japanese); its Enter confirms the word. */
  isComposing?: boolean;
}

export type ComposerKeyAction = 'send' | 'newline' | 'none';

export function composerKeyAction(event: ComposerKey, touch: boolean): ComposerKeyAction {
  if (event.key !== 'Enter' || event.isComposing) return 'none';
  if (touch || event.shiftKey || event.ctrlKey || event.metaKey) return 'newline';
  return 'send';
}

export const COMPOSER_MAX_HEIGHT_PX = 384;
export const COMPOSER_MAX_HEIGHT_TOUCH_PX = 80;

/** The field's height for its content: grows up to 384 pixels (80 on touch devices). */
export function composerHeight(scrollHeight: number, touch: boolean): number {
  return Math.min(scrollHeight, touch ? COMPOSER_MAX_HEIGHT_TOUCH_PX : COMPOSER_MAX_HEIGHT_PX);
}

/** `text` with `insert` put over the selection; answers the new text and cursor. */
export function insertAt(text: string, selectionStart: number, selectionEnd: number, insert: string): { text: string; cursor: number } {
  const start = Math.max(0, Math.min(selectionStart, text.length));
  const end = Math.max(start, Math.min(selectionEnd, text.length));
  return { text: text.slice(0, start) + insert + text.slice(end), cursor: start + insert.length };
}

// The picker's fixed grid: 164 emoji, 8 to a row.
export const COMPOSER_EMOJI: readonly string[] = [
  '😀', '😃', '😄', '😁', '😆', '😅', '🤣', '😂',
  '🙂', '🙃', '😉', '😊', '😇', '🥰', '😍', '🤩',
  '😘', '😗', '😚', '😙', '😋', '😛', '😜', '🤪',
  '😝', '🤑', '🤗', '🤭', '🤫', '🤔', '🤐', '🤨',
  '😐', '😑', '😶', '😏', '😒', '🙄', '😬', '🤥',
  '😌', '😔', '😪', '🤤', '😴', '😷', '🤒', '🤕',
  '🤢', '🤮', '🤧', '🥵', '🥶', '🥴', '😵', '🤯',
  '🤠', '🥳', '😎', '🤓', '🧐', '😕', '😟', '🙁',
  '😮', '😯', '😲', '😳', '🥺', '😦', '😧', '😨',
  '😰', '😥', '😢', '😭', '😱', '😖', '😣', '😞',
  '😓', '😩', '😫', '🥱', '😤', '😡', '😠', '🤬',
  '😈', '👿', '💀', '💩', '🤡', '👻', '👽', '🤖',
  '👋', '🤚', '✋', '🖖', '👌', '🤏', '✌️', '🤞',
  '🤟', '🤘', '🤙', '👈', '👉', '👆', '👇', '👍',
  '👎', '✊', '👊', '👏', '🙌', '👐', '🤝', '🙏',
  '💪', '❤️', '🧡', '💛', '💚', '💙', '💜', '🖤',
  '🤍', '💔', '💕', '💞', '💯', '🔥', '✨', '⭐',
  '🌟', '🎉', '🎊', '🎁', '🏆', '🥇', '⚡', '💡',
  '📌', '📎', '✅', '❌', '⚠️', '❓', '💬', '👀',
  '☕', '🍕', '🍺', '🎂', '🚀', '💰', '💎', '🌈',
  '🌞', '🌙', '🐱', '🐶',
];
