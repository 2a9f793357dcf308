import clsx from 'clsx';
import { useNavigate } from 'react-router-dom';
import { trackEvent } from './analytics';
import { buildAuthUrl, type AuthMode, type IntendedActionInput } from './intendedAction';

type Props = IntendedActionInput & {
  loginLabel: string;
  registerLabel: string;
  className?: string;
};

/**
 * Shown by public screens in place of an action that needs an account: both
 * buttons remember the action and open sign-in or registration, which bring
 * the visitor back to `nextPath`.
 */
export function ActionGate({ loginLabel, registerLabel, className, ...intended }: Props) {
  const navigate = useNavigate();
  const go = (mode: AuthMode) => {
    trackEvent('auth_gate_click', {
      action: intended.action,
      mode,
      nextPath: intended.nextPath,
      sourcePath: intended.sourcePath ?? null,
    });
    navigate(buildAuthUrl(mode, intended));
  };
  const buttons: { mode: AuthMode; label: string; look: string }[] = [
    { mode: 'login', label: loginLabel, look: 'bg-sky-600 text-white hover:bg-sky-700' },
    {
      mode: 'register',
      label: registerLabel,
      look: 'border border-sky-600 text-sky-700 hover:bg-sky-50 dark:text-sky-300 dark:hover:bg-sky-950',
    },
  ];
  return (
    <div className={className ?? 'flex flex-wrap gap-2'}>
      {buttons.map(({ mode, label, look }) => (
        <button
          key={mode}
          type="button"
          onClick={() => go(mode)}
          className={clsx('rounded-md px-4 py-2 text-sm font-medium', look)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
