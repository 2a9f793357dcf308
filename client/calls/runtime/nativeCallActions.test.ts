import { describe, expect, it, vi } from 'vitest';
import { initialsAvatar } from '../avatar/initialsAvatar';
import { handleCallAction, type CallActionTargets } from './nativeCallActions';
import type { CallAction } from './mobileCallActions';

function targets() {
  return {
    raisePrompt: vi.fn(),
    navigateReplacing: vi.fn(),
    accept: vi.fn(),
    decline: vi.fn(),
    unknownCaller: 'Unknown caller',
  } satisfies CallActionTargets;
}

describe('a call action from the mobile host', () => {
  it('"show" raises the prompt and opens the incoming-call screen with the call in the query', () => {
    const t = targets();
    handleCallAction({ action: 'show', callId: 'k 1', chatId: 'c&1', callerName: 'Bea Smith' }, t);
    expect(t.raisePrompt).toHaveBeenCalledWith({
      callId: 'k 1',
      chatId: 'c&1',
      actorUserId: 'unknown',
      actorName: 'Bea Smith',
      actorUsername: '',
      actorAvatar: initialsAvatar('Bea Smith'),
    });
    const [path] = t.navigateReplacing.mock.calls[0] as [string];
    const url = new URL(path, 'https://x');
    expect(url.pathname).toBe('/incoming-call');
    expect(Object.fromEntries(url.searchParams)).toEqual({ callId: 'k 1', chatId: 'c&1', callerName: 'Bea Smith' });
    expect(t.accept).not.toHaveBeenCalled();
  });

  it.each<[name: string, action: CallAction, accepted: boolean]>([
    ['"accept" joins', { action: 'accept', callId: 'k1', chatId: 'c1' }, true],
    ['"decline" declines that call', { action: 'decline', callId: 'k1', chatId: 'c1' }, false],
  ])('%s', (_name, action, accepted) => {
    const t = targets();
    handleCallAction(action, t);
    if (accepted)
      expect(t.accept.mock.calls[0][0]).toMatchObject({ callId: 'k1', chatId: 'c1', actorName: 'Unknown caller' });
    else expect(t.decline).toHaveBeenCalledWith({ callId: 'k1' });
    expect(t.accept).toHaveBeenCalledTimes(accepted ? 1 : 0);
    expect(t.decline).toHaveBeenCalledTimes(accepted ? 0 : 1);
    expect(t.raisePrompt).not.toHaveBeenCalled();
  });
});
