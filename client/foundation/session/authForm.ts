// The sign-in and registration form: its values, validation and request bodies.

export type AuthFormMode = 'login' | 'register';

export interface AuthFormValues {
  /** Sign-in: e-mail address or user name. */
  login: string;
  email: string;
  username: string;
  displayName: string;
  password: string;
  termsAccepted: boolean;
}

export const emptyAuthForm: AuthFormValues = {
  login: '',
  email: '',
  username: '',
  displayName: '',
  password: '',
  termsAccepted: false,
};

export const MIN_PASSWORD_LENGTH = 6;

export type AuthFieldName = 'login' | 'email' | 'username' | 'password' | 'termsAccepted';
export type AuthFieldProblem = 'required' | 'invalidEmail' | 'passwordTooShort' | 'termsRequired';
export type AuthFormErrors = Partial<Record<AuthFieldName, AuthFieldProblem>>;

// The same loose shape the browser's e-mail input accepts: something@host.
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+$/;

function passwordProblem(password: string): AuthFieldProblem | undefined {
  if (password === '') return 'required';
  return password.length < MIN_PASSWORD_LENGTH ? 'passwordTooShort' : undefined;
}

/** The problems of the fields the mode shows; empty when the form may be sent. */
export function validateAuthForm(mode: AuthFormMode, values: AuthFormValues): AuthFormErrors {
  const problems: AuthFormErrors = {};
  if (mode === 'login') {
    if (values.login.trim() === '') problems.login = 'required';
  } else {
    const email = values.email.trim();
    if (email === '') problems.email = 'required';
    else if (!EMAIL_PATTERN.test(email)) problems.email = 'invalidEmail';
    if (values.username.trim() === '') problems.username = 'required';
    if (!values.termsAccepted) problems.termsAccepted = 'termsRequired';
  }
  const password = passwordProblem(values.password);
  if (password) problems.password = password;
  return problems;
}

export interface LoginRequest {
  login: string;
  password: string;
}

export interface RegisterRequest {
  email: string;
  username: string;
  password: string;
  displayName?: string;
  tosAccepted: true;
}

export function loginRequest(values: AuthFormValues): LoginRequest {
  return { login: values.login.trim(), password: values.password };
}

/** The registration body; the display name is left out when empty. */
export function registerRequest(values: AuthFormValues): RegisterRequest {
  const displayName = values.displayName.trim();
  return {
    email: values.email.trim(),
    username: values.username.trim(),
    password: values.password,
    ...(displayName ? { displayName } : {}),
    tosAccepted: true,
  };
}
