import { useEffect, useRef, useState } from 'react';
import { SmilePlus } from 'lucide-react';
import clsx from 'clsx';
import { QUICK_REACTIONS } from '../messages/reactions';
import type { MessageReaction } from '../types';
import { useCoarsePointer } from './useCoarsePointer';

type Props = {
  reactions: readonly MessageReaction[];
  pickerOpen: boolean;
  busy: boolean;
  align: 'start' | 'end';
  /** The add button's label, in the bubble's language. */
  addLabel: string;
  /** The pointer is over the bubble, which shows the add button. */
  revealed: boolean;
  onToggle: (emoji: string) => void;
  onPickerChange: (open: boolean) => void;
};

/** One chip per reaction (highlighted when it is the viewer's) and the quick picker of six. */
export function ReactionsBar({
  reactions,
  pickerOpen,
  busy,
  align,
  addLabel,
  revealed,
  onToggle,
  onPickerChange,
}: Props) {
  const pickerRef = useRef<HTMLDivElement>(null);
  const touch = useCoarsePointer();
  const [focused, setFocused] = useState(false);
  // The add button keeps its place in every bubble, but its icon is drawn only
  // while it can be seen (an empty box of its size holds the place): a long
  // list would otherwise draw one per message.
  const visible = pickerOpen || reactions.length > 0 || revealed || focused || touch;

  useEffect(() => {
    if (!pickerOpen) return;
    const onPointerDown = (event: PointerEvent | MouseEvent) => {
      if (pickerRef.current && !pickerRef.current.contains(event.target as Node)) onPickerChange(false);
    };
    document.addEventListener('mousedown', onPointerDown);
    return () => document.removeEventListener('mousedown', onPointerDown);
  }, [pickerOpen, onPickerChange]);

  return (
    <div
      className={clsx(
        'relative mt-1 flex flex-wrap items-center gap-1',
        align === 'end' ? 'justify-end' : 'justify-start',
      )}
    >
      {reactions.map((reaction) => (
        <button
          key={reaction.emoji}
          type="button"
          disabled={busy}
          aria-pressed={reaction.reactedByMe}
          onClick={() => onToggle(reaction.emoji)}
          className={clsx(
            'flex items-center gap-1 rounded-full border px-2 py-0.5 text-sm disabled:opacity-60',
            reaction.reactedByMe
              ? 'border-blue-400 bg-blue-100 text-blue-800 dark:border-blue-500 dark:bg-blue-900/50 dark:text-blue-100'
              : 'border-gray-200 bg-white text-gray-700 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-200',
          )}
        >
          <span aria-hidden>{reaction.emoji}</span>
          <span>{reaction.count}</span>
          <span className="sr-only">{reaction.emoji}</span>
        </button>
      ))}
      <div ref={pickerRef} className="relative">
        <button
          type="button"
          aria-label={addLabel}
          aria-expanded={pickerOpen}
          onClick={() => onPickerChange(!pickerOpen)}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
          className={clsx(
            'rounded-full p-1 text-gray-400 hover:bg-gray-100 hover:text-gray-600 focus:opacity-100 dark:hover:bg-gray-800',
            // Hidden until the bubble is hovered, except on touch screens, which have no hover.
            !pickerOpen &&
              reactions.length === 0 &&
              'opacity-0 group-hover:opacity-100 [@media(pointer:coarse)]:opacity-100',
          )}
        >
          {visible ? <SmilePlus aria-hidden className="h-4 w-4" /> : <span aria-hidden className="block h-4 w-4" />}
        </button>
        {pickerOpen ? (
          <div
            role="menu"
            className={clsx(
              'absolute bottom-full z-20 mb-1 flex gap-1 rounded-full border border-gray-200 bg-white p-1 shadow-lg dark:border-gray-600 dark:bg-gray-800',
              align === 'end' ? 'right-0' : 'left-0',
            )}
          >
            {QUICK_REACTIONS.map((emoji) => (
              <button
                key={emoji}
                type="button"
                role="menuitem"
                disabled={busy}
                onClick={() => onToggle(emoji)}
                className="rounded-full p-1 text-xl hover:bg-gray-100 disabled:opacity-60 dark:hover:bg-gray-700"
              >
                {emoji}
              </button>
            ))}
          </div>
        ) : null}
      </div>
    </div>
  );
}
