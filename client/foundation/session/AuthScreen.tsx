import { useState, type ChangeEvent, type FormEvent } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { Navigate, useNavigate, useSearchParams } from 'react-router-dom';
import clsx from 'clsx';
import { PAGE_MIN_HEIGHT } from '../chrome/windowSize';
import { PUBLIC_WEB_URL } from '../config';
import { HOME_PATH, safeNextPath } from './authRoutes';
import { chooseWorkIntent, submitAuth, type WorkIntent } from './authFlow';
import {
  emptyAuthForm,
  validateAuthForm,
  type AuthFieldName,
  type AuthFieldProblem,
  type AuthFormErrors,
  type AuthFormMode,
  type AuthFormValues,
} from './authForm';
import { selectIsSignedIn, useAuthStore } from './authStore';

export const TERMS_URL = `${PUBLIC_WEB_URL}/terms`;
export const PRIVACY_URL = `${PUBLIC_WEB_URL}/privacy`;

type Phase = 'form' | 'sending' | 'choosingGoal';

const inputClass =
  'w-full rounded-md border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 focus:border-sky-500 focus:outline-none disabled:opacity-60 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-100';

type FieldProps = {
  name: Exclude<AuthFieldName, 'termsAccepted'> | 'displayName';
  label: string;
  type?: string;
  placeholder?: string;
  autoComplete?: string;
  values: AuthFormValues;
  problem?: AuthFieldProblem;
  disabled: boolean;
  onChange(name: keyof AuthFormValues, value: string): void;
};

function useProblemText() {
  const { t } = useTranslation();
  return (problem: AuthFieldProblem): string => {
    switch (problem) {
      case 'required':
        return t('auth.errors.required', 'This field is required');
      case 'invalidEmail':
        return t('auth.errors.invalidEmail', 'Enter a valid email address');
      case 'passwordTooShort':
        return t('auth.errors.passwordTooShort', 'The password must be at least 6 characters long');
      case 'termsRequired':
        return t('auth.errors.termsRequired', 'Accept the terms of service and the privacy policy to continue');
    }
  };
}

function Field({
  name,
  label,
  type = 'text',
  placeholder,
  autoComplete,
  values,
  problem,
  disabled,
  onChange,
}: FieldProps) {
  const problemText = useProblemText();
  const id = `auth-${name}`;
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="block text-sm font-medium text-gray-700 dark:text-gray-300">
        {label}
      </label>
      <input
        id={id}
        name={name}
        type={type}
        value={values[name]}
        placeholder={placeholder}
        autoComplete={autoComplete}
        disabled={disabled}
        aria-invalid={problem ? true : undefined}
        aria-describedby={problem ? `${id}-problem` : undefined}
        onChange={(event: ChangeEvent<HTMLInputElement>) => onChange(name, event.target.value)}
        className={inputClass}
      />
      {problem && (
        <p id={`${id}-problem`} className="text-xs text-red-600 dark:text-red-400">
          {problemText(problem)}
        </p>
      )}
    </div>
  );
}

type GoalChooserProps = { onChoose(intent: WorkIntent): void };

function GoalChooser({ onChoose }: GoalChooserProps) {
  const { t } = useTranslation();
  const choices: { intent: WorkIntent; label: string }[] = [
    { intent: 'candidate', label: t('auth.intent.candidate', "I'm looking for work") },
    { intent: 'employer', label: t('auth.intent.employer', "I'm hiring") },
    { intent: 'both', label: t('auth.intent.both', 'Both') },
  ];
  return (
    <div className="space-y-4">
      <h2 className="text-lg font-semibold text-gray-900 dark:text-gray-100">
        {t('auth.intent.title', 'What brings you here?')}
      </h2>
      <div className="flex flex-col gap-2">
        {choices.map(({ intent, label }) => (
          <button
            key={intent}
            type="button"
            onClick={() => onChoose(intent)}
            className="rounded-md border border-gray-300 px-4 py-3 text-left text-sm font-medium text-gray-800 hover:border-sky-500 hover:bg-sky-50 dark:border-gray-700 dark:text-gray-100 dark:hover:bg-gray-800"
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}

/**
 * The sign-in and registration screen of "/login" and "/register". Both
 * routes open in sign-in mode; a signed-in visitor is sent on to `next`.
 */
export function AuthScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [searchParams] = useSearchParams();
  const next = searchParams.get('next');
  const signedIn = useAuthStore(selectIsSignedIn);

  const [mode, setMode] = useState<AuthFormMode>('login');
  const [values, setValues] = useState<AuthFormValues>(emptyAuthForm);
  const [problems, setProblems] = useState<AuthFormErrors>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [phase, setPhase] = useState<Phase>('form');
  const problemText = useProblemText();

  // Only a visitor who arrives signed in is sent on; a session started here
  // goes where the submit decides.
  if (signedIn && phase === 'form') return <Navigate replace to={safeNextPath(next) ?? HOME_PATH} />;

  const sending = phase === 'sending';
  const change = (name: keyof AuthFormValues, value: string | boolean) => {
    setValues((current) => ({ ...current, [name]: value }));
  };

  const switchMode = () => {
    setMode((current) => (current === 'login' ? 'register' : 'login'));
    setValues(emptyAuthForm);
    setProblems({});
    setFailure(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    const found = validateAuthForm(mode, values);
    setProblems(found);
    if (Object.keys(found).length > 0) return;
    setFailure(null);
    setPhase('sending');
    const result = await submitAuth(mode, values, next, t('common.error', 'Something went wrong. Please try again.'));
    switch (result.status) {
      case 'failed':
        setFailure(result.message);
        setPhase('form');
        return;
      case 'chooseGoal':
        setPhase('choosingGoal');
        return;
      case 'signedIn':
        navigate(result.destination, { replace: true });
        return;
    }
  };

  const fieldProps = { values, disabled: sending, onChange: change };

  return (
    <main className={clsx(PAGE_MIN_HEIGHT, 'flex items-center justify-center bg-gray-50 px-4 py-10 dark:bg-gray-950')}>
      <div className="w-full max-w-sm rounded-xl border border-gray-200 bg-white p-6 shadow-sm dark:border-gray-800 dark:bg-gray-900">
        <h1 className="mb-1 text-xl font-semibold text-gray-900 dark:text-gray-100">Zelta Messenger</h1>
        {phase === 'choosingGoal' ? (
          <GoalChooser onChoose={(intent) => navigate(chooseWorkIntent(intent), { replace: true })} />
        ) : (
          <>
            <p className="mb-5 text-sm text-gray-500 dark:text-gray-400">
              {mode === 'login'
                ? t('auth.signInTitle', 'Sign in to your account')
                : t('auth.registerTitle', 'Create an account')}
            </p>
            <form noValidate onSubmit={submit} className="space-y-4">
              {mode === 'login' ? (
                <Field
                  {...fieldProps}
                  name="login"
                  label={t('auth.emailOrUsername', 'Email or username')}
                  placeholder="email or username"
                  autoComplete="username"
                  problem={problems.login}
                />
              ) : (
                <>
                  <Field
                    {...fieldProps}
                    name="email"
                    type="email"
                    label={t('auth.email', 'Email')}
                    autoComplete="email"
                    problem={problems.email}
                  />
                  <Field
                    {...fieldProps}
                    name="username"
                    label={t('auth.username', 'Username')}
                    autoComplete="username"
                    problem={problems.username}
                  />
                  <Field
                    {...fieldProps}
                    name="displayName"
                    label={t('auth.displayNameOptional', 'Display name (optional)')}
                    autoComplete="name"
                  />
                </>
              )}
              <Field
                {...fieldProps}
                name="password"
                type="password"
                label={t('auth.password', 'Password')}
                autoComplete={mode === 'login' ? 'current-password' : 'new-password'}
                problem={problems.password}
              />
              {mode === 'register' && (
                <TermsBox
                  checked={values.termsAccepted}
                  disabled={sending}
                  problem={problems.termsAccepted ? problemText(problems.termsAccepted) : undefined}
                  onChange={(checked) => change('termsAccepted', checked)}
                />
              )}
              {failure && (
                <p
                  role="alert"
                  className="rounded-md bg-red-50 px-3 py-2 text-sm text-red-700 dark:bg-red-950 dark:text-red-300"
                >
                  {failure}
                </p>
              )}
              <button
                type="submit"
                disabled={sending}
                className="w-full rounded-md bg-sky-600 px-4 py-2 text-sm font-medium text-white hover:bg-sky-700 disabled:opacity-60"
              >
                {sending
                  ? t('common.loading', 'Loading...')
                  : mode === 'login'
                    ? t('auth.signIn', 'Sign in')
                    : t('auth.register', 'Create account')}
              </button>
            </form>
            <p className="mt-5 text-center text-sm text-gray-500 dark:text-gray-400">
              {mode === 'login'
                ? t('auth.noAccount', "Don't have an account?")
                : t('auth.haveAccount', 'Already have an account?')}{' '}
              <button
                type="button"
                disabled={sending}
                onClick={switchMode}
                className="font-medium text-sky-600 hover:underline dark:text-sky-400"
              >
                {mode === 'login' ? t('auth.switchToRegister', 'Create one') : t('auth.switchToSignIn', 'Sign in')}
              </button>
            </p>
          </>
        )}
      </div>
    </main>
  );
}

type TermsBoxProps = {
  checked: boolean;
  disabled: boolean;
  problem?: string;
  onChange(checked: boolean): void;
};

function TermsBox({ checked, disabled, problem, onChange }: TermsBoxProps) {
  const link = 'font-medium text-sky-600 hover:underline dark:text-sky-400';
  return (
    <div className="space-y-1">
      <label className="flex items-start gap-2 text-sm text-gray-700 dark:text-gray-300">
        <input
          type="checkbox"
          name="termsAccepted"
          checked={checked}
          disabled={disabled}
          aria-invalid={problem ? true : undefined}
          onChange={(event) => onChange(event.target.checked)}
          className="mt-0.5"
        />
        <span>
          <Trans
            i18nKey="auth.acceptTerms"
            defaults="I accept the <terms>terms of service</terms> and the <privacy>privacy policy</privacy>"
            components={{
              terms: <a href={TERMS_URL} target="_blank" rel="noopener noreferrer" className={link} />,
              privacy: <a href={PRIVACY_URL} target="_blank" rel="noopener noreferrer" className={link} />,
            }}
          />
        </span>
      </label>
      {problem && <p className="text-xs text-red-600 dark:text-red-400">{problem}</p>}
    </div>
  );
}
