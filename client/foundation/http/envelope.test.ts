import { describe, expect, it } from 'vitest';
import { isCancelled, isUnanswered, serviceErrorText, ServiceRefusal } from './envelope';
import { HttpError } from './httpClient';

const request = { method: 'POST', url: '/chats/c1/messages' } as const;
const answered = (status: number, data: unknown) =>
  new HttpError('ERR_BAD_RESPONSE', request, { status, data, headers: new Headers() });
const unanswered = new HttpError('ERR_NETWORK', request);
const cancelled = new HttpError('ERR_CANCELED', request);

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

describe('isUnanswered and isCancelled', () => {
  it.each<[string, unknown, boolean, boolean]>([
    ['a network failure', unanswered, true, false],
    ['a timeout', new HttpError('ETIMEDOUT', request), true, false],
    ['an answered failure', answered(500, { success: false, error: 'Internal error' }), false, false],
    ['a cancelled request', cancelled, false, true],
    ['a refusal', new ServiceRefusal({ success: false }, 'x'), false, false],
    ['a plain error', new Error('Network Error'), false, false],
  ])('%s', (_name, error, unanswered, cancelled) => {
    expect([isUnanswered(error), isCancelled(error)]).toEqual([unanswered, cancelled]);
  });
});
