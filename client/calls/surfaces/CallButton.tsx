import type { ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import clsx from 'clsx';

type Tone = 'accept' | 'reject' | 'primary';

const TONES: Record<Tone, string> = {
  accept: 'bg-green-600 text-white hover:bg-green-700',
  reject: 'bg-red-600 text-white hover:bg-red-700',
  primary: 'bg-indigo-600 text-white hover:bg-indigo-700',
};

type Props = {
  tone: Tone;
  icon: LucideIcon;
  onClick: () => void;
  children: ReactNode;
  /** Round and large, as on the incoming-call screen. */
  large?: boolean;
};

export function CallButton({ tone, icon: Icon, onClick, children, large = false }: Props) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={clsx(
        'inline-flex flex-1 items-center justify-center gap-1 font-medium disabled:opacity-50',
        large ? 'rounded-full px-6 py-3 text-base' : 'rounded-md px-3 py-2 text-sm',
        TONES[tone],
      )}
    >
      <Icon aria-hidden className={large ? 'h-5 w-5' : 'h-4 w-4'} />
      {children}
    </button>
  );
}
