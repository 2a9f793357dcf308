import { describe, expect, it } from 'vitest';
import { emptyAuthForm, registerRequest, validateAuthForm, type AuthFormValues } from './authForm';

const form = (values: Partial<AuthFormValues>): AuthFormValues => ({ ...emptyAuthForm, ...values });
const validRegistration = form({ email: 'ann@example.org', username: 'ann', password: 'secret', termsAccepted: true });

describe('validateAuthForm', () => {
  it.each([
    ['sign-in, complete', 'login', form({ login: 'ann', password: 'secret' }), {}],
    ['sign-in, empty', 'login', form({}), { login: 'required', password: 'required' }],
    ['sign-in, blank login', 'login', form({ login: '   ', password: 'secret' }), { login: 'required' }],
    [
      'sign-in, 5-character password',
      'login',
      form({ login: 'ann', password: '12345' }),
      { password: 'passwordTooShort' },
    ],
    ['registration, complete', 'register', validRegistration, {}],
    [
      'registration, bad e-mail',
      'register',
      { ...validRegistration, email: 'ann.example.org' },
      { email: 'invalidEmail' },
    ],
    ['registration, no user name', 'register', { ...validRegistration, username: ' ' }, { username: 'required' }],
    [
      'registration, terms unticked',
      'register',
      { ...validRegistration, termsAccepted: false },
      { termsAccepted: 'termsRequired' },
    ],
    [
      'registration, empty',
      'register',
      form({}),
      { email: 'required', username: 'required', password: 'required', termsAccepted: 'termsRequired' },
    ],
  ] as const)('%s', (_name, mode, values, problems) => {
    expect(validateAuthForm(mode, values)).toEqual(problems);
  });
});

describe('registerRequest', () => {
  it.each([
    ['omits an empty display name', '  ', undefined],
    ['sends a given display name trimmed', ' Ann ', 'Ann'],
  ])('%s', (_name, displayName, sent) => {
    const body = registerRequest({ ...validRegistration, displayName });
    expect(body.displayName).toBe(sent);
    expect('displayName' in body).toBe(sent !== undefined);
    expect(body.tosAccepted).toBe(true);
  });
});
