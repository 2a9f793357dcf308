// The settings screen's building blocks: cards, switches, choice groups and
// the non-interactive "planned" entries. Presentational only.
import type { ReactNode } from 'react';
import clsx from 'clsx';

type CardProps = { title: string; children: ReactNode; actions?: ReactNode };

export function SettingsCard({ title, children, actions }: CardProps) {
  return (
    <section
      aria-label={title}
      className="flex flex-col gap-3 rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-900"
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h2 className="text-base font-semibold text-gray-900 dark:text-gray-100">{title}</h2>
        {actions}
      </div>
      {children}
    </section>
  );
}

type SwitchProps = {
  label: string;
  hint?: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
};

export function SwitchRow({ label, hint, checked, disabled = false, onChange }: SwitchProps) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="min-w-0">
        <p className="text-sm font-medium text-gray-900 dark:text-gray-100">{label}</p>
        {hint ? <p className="text-xs text-gray-500 dark:text-gray-400">{hint}</p> : null}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        disabled={disabled}
        onClick={() => onChange(!checked)}
        className={clsx(
          'relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors disabled:opacity-50',
          checked ? 'bg-indigo-600' : 'bg-gray-300 dark:bg-gray-600',
        )}
      >
        <span
          aria-hidden
          className={clsx(
            'inline-block h-5 w-5 rounded-full bg-white shadow transition-transform',
            checked ? 'translate-x-5' : 'translate-x-0.5',
          )}
        />
      </button>
    </div>
  );
}

type Choice<T extends string> = { value: T; label: string };
type ChoiceProps<T extends string> = {
  label: string;
  value: T;
  choices: readonly Choice<T>[];
  onChange: (value: T) => void;
};

export function ChoiceGroup<T extends string>({ label, value, choices, onChange }: ChoiceProps<T>) {
  return (
    <div className="flex flex-col gap-2">
      <p className="text-sm font-medium text-gray-900 dark:text-gray-100">{label}</p>
      <div role="radiogroup" aria-label={label} className="flex flex-wrap gap-2">
        {choices.map((choice) => (
          <button
            key={choice.value}
            type="button"
            role="radio"
            aria-checked={choice.value === value}
            onClick={() => onChange(choice.value)}
            className={clsx(
              'rounded-lg border px-3 py-1.5 text-sm',
              choice.value === value
                ? 'border-indigo-600 bg-indigo-50 font-medium text-indigo-700 dark:bg-indigo-950/40 dark:text-indigo-200'
                : 'border-gray-300 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-800',
            )}
          >
            {choice.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export type BadgeTone = 'neutral' | 'good' | 'warning' | 'danger' | 'info';

const TONES: Record<BadgeTone, string> = {
  neutral: 'bg-gray-100 text-gray-700 dark:bg-gray-800 dark:text-gray-200',
  good: 'bg-green-100 text-green-800 dark:bg-green-900/40 dark:text-green-200',
  warning: 'bg-amber-100 text-amber-800 dark:bg-amber-900/40 dark:text-amber-200',
  danger: 'bg-red-100 text-red-800 dark:bg-red-900/40 dark:text-red-200',
  info: 'bg-blue-100 text-blue-800 dark:bg-blue-900/40 dark:text-blue-200',
};

export function StatusBadge({ tone, children }: { tone: BadgeTone; children: ReactNode }) {
  return <span className={clsx('rounded-full px-2 py-0.5 text-xs font-medium', TONES[tone])}>{children}</span>;
}

type PlannedProps = { badge: string; items: readonly { title: string; text: string }[] };

/** Areas that are coming later: descriptive text only, nothing to press. */
export function PlannedList({ badge, items }: PlannedProps) {
  return (
    <ul className="flex flex-col gap-2">
      {items.map((item) => (
        <li key={item.title} aria-disabled="true" className="flex items-start justify-between gap-3 opacity-75">
          <div className="min-w-0">
            <p className="text-sm font-medium text-gray-800 dark:text-gray-200">{item.title}</p>
            <p className="text-xs text-gray-500 dark:text-gray-400">{item.text}</p>
          </div>
          <StatusBadge tone="neutral">{badge}</StatusBadge>
        </li>
      ))}
    </ul>
  );
}

export function DetailRow({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="flex flex-wrap justify-between gap-2 text-sm">
      <dt className="text-gray-500 dark:text-gray-400">{label}</dt>
      <dd className="font-medium text-gray-900 dark:text-gray-100">{value}</dd>
    </div>
  );
}

const BUTTON_CLASSES = {
  primary: 'bg-indigo-600 text-white hover:bg-indigo-700',
  secondary:
    'border border-gray-300 text-gray-800 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-800',
  danger: 'bg-red-600 text-white hover:bg-red-700',
} as const;

type ActionButtonProps = {
  children: ReactNode;
  variant?: keyof typeof BUTTON_CLASSES;
  disabled?: boolean;
  onClick: () => void;
};

export function ActionButton({ children, variant = 'secondary', disabled = false, onClick }: ActionButtonProps) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className={clsx(
        'inline-flex items-center gap-2 rounded-lg px-3 py-1.5 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-60',
        BUTTON_CLASSES[variant],
      )}
    >
      {children}
    </button>
  );
}
