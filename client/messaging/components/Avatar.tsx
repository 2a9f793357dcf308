import clsx from 'clsx';

const SIZES = {
  xs: 'h-5 w-5 text-[9px]',
  sm: 'h-8 w-8 text-xs',
  md: 'h-10 w-10 text-sm',
  lg: 'h-14 w-14 text-lg',
} as const;

/** Up to two initials of a name: "Ada Lovelace" → "AL". */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  const letters = words.length > 1 ? [words[0], words[words.length - 1]] : words;
  return letters.map((word) => Array.from(word)[0]?.toUpperCase() ?? '').join('') || '?';
}

type Props = {
  name: string;
  src?: string | null;
  size?: keyof typeof SIZES;
  /** Presence dot: true online, false offline, undefined none. */
  online?: boolean;
};

/** A user's or chat's picture, or their initials on a colour of their own. */
export function Avatar({ name, src, size = 'md', online }: Props) {
  const safeSrc = src && /^(?:https?:\/\/|\/uploads\/)/i.test(src) ? src : null;
  return (
    <span className={clsx('relative inline-flex shrink-0', SIZES[size])}>
      {safeSrc ? (
        <img src={safeSrc} alt="" className="h-full w-full rounded-full object-cover" />
      ) : (
        <span
          aria-hidden
          className="flex h-full w-full items-center justify-center rounded-full bg-gradient-to-br from-blue-500 to-violet-500 font-semibold text-white"
        >
          {initialsOf(name)}
        </span>
      )}
      {online !== undefined ? (
        <span
          className={clsx(
            'absolute bottom-0 right-0 h-2.5 w-2.5 rounded-full border-2 border-white dark:border-gray-900',
            online ? 'bg-green-500' : 'bg-gray-400',
          )}
        />
      ) : null}
    </span>
  );
}
