import type { ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import { Link } from 'react-router-dom';
import clsx from 'clsx';

type Variant = 'primary' | 'secondary';

const VARIANT_CLASSES: Record<Variant, string> = {
  primary: 'bg-indigo-600 text-white hover:bg-indigo-700',
  secondary:
    'border border-gray-300 text-gray-800 hover:bg-gray-100 dark:border-gray-700 dark:text-gray-200 dark:hover:bg-gray-800',
};

function buttonClass(variant: Variant): string {
  return clsx('inline-flex items-center gap-2 rounded-md px-4 py-2 text-sm font-medium', VARIANT_CLASSES[variant]);
}

type Common = {
  children: ReactNode;
  variant?: Variant;
  icon?: LucideIcon;
};

export function Button({ children, variant = 'primary', icon: Icon, onClick }: Common & { onClick: () => void }) {
  return (
    <button type="button" className={buttonClass(variant)} onClick={onClick}>
      {Icon && <Icon aria-hidden className="h-4 w-4" />}
      {children}
    </button>
  );
}

export function ButtonLink({ children, variant = 'primary', icon: Icon, to }: Common & { to: string }) {
  return (
    <Link to={to} className={buttonClass(variant)}>
      {Icon && <Icon aria-hidden className="h-4 w-4" />}
      {children}
    </Link>
  );
}
