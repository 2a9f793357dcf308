import { describe, expect, it } from 'vitest';
import { AxiosError, AxiosHeaders, CanceledError, type AxiosResponse } from 'axios';
import { isUnanswered, serviceErrorText, ServiceRefusal } from './envelope';

function answered(status: number, data: unknown): AxiosError {
  const response = {
    status,
    data,
    statusText: '',
    headers: {},
    config: { headers: new AxiosHeaders() },
  } as AxiosResponse;
  return new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_REQUEST', undefined, undefined, response);
}
const unanswered = new AxiosError('Network Error', 'ERR_NETWORK');

describe('serviceErrorText', () => {
  it.each<[string, unknown, string | null]>([
    [
      'the message of an answer first',
      answered(403, { success: false, error: 'Forbidden', message: 'Not a member' }),
      'Not a member',
    ],
    ['else its error', answered(400, { success: false, error: 'content is required' }), 'content is required'],
    ['skipping blank texts', answered(400, { success: false, error: 'Bad request', message: '  ' }), 'Bad request'],
    ['nothing for an answer that is no envelope', answered(502, '<html>Bad gateway</html>'), null],
    ['nothing without an answer', unanswered, null],
    [
      'a refusal inside a successful transport',
      new ServiceRefusal({ success: false, error: 'Forbidden', message: 'Not yours' }, 'Failed'),
      'Not yours',
    ],
    ['nothing for a failure of the client itself', new TypeError('x is undefined'), null],
  ])('%s', (_name, error, expected) => {
    expect(serviceErrorText(error)).toBe(expected);
  });
});

describe('ServiceRefusal', () => {
  it.each<[string, unknown, string]>([
    ['its error first', { success: false, error: 'Forbidden', message: 'Not yours' }, 'Forbidden'],
    ['else its message', { success: false, message: 'Not yours' }, 'Not yours'],
    ['else the fallback', undefined, 'Failed to send message'],
  ])('names %s', (_name, body, expected) => {
    expect(new ServiceRefusal(body, 'Failed to send message').message).toBe(expected);
  });
});

describe('isUnanswered', () => {
  it.each<[string, unknown, boolean]>([
    ['a network failure', unanswered, true],
    ['a timeout', new AxiosError('timeout of 10000ms exceeded', 'ECONNABORTED'), true],
    ['an answered failure', answered(500, { success: false, error: 'Internal error' }), false],
    ['a cancelled request', new CanceledError(), false],
    ['a refusal', new ServiceRefusal({ success: false }, 'x'), false],
  ])('%s: %s', (_name, error, expected) => {
    expect(isUnanswered(error)).toBe(expected);
  });
});
