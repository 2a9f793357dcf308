import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { DesktopConnectionStatus, type DesktopConnectionStatusProps } from './DesktopConnectionStatus';

type State = Pick<DesktopConnectionStatusProps, 'reachable' | 'socketStatus' | 'reconnectAttempt'>;

describe('DesktopConnectionStatus', () => {
  afterEach(cleanup);

  it.each<[string, State, string, string]>([
    ['online', { reachable: true, socketStatus: 'connected', reconnectAttempt: 0 }, 'Online', 'online'],
    ['server down wins', { reachable: false, socketStatus: 'connected', reconnectAttempt: 3 }, 'Server down', 'down'],
    [
      'attempt count',
      { reachable: true, socketStatus: 'reconnecting', reconnectAttempt: 2 },
      'Reconnecting… #2',
      'pending',
    ],
    [
      'attempt count while connecting',
      { reachable: true, socketStatus: 'connecting', reconnectAttempt: 1 },
      'Reconnecting… #1',
      'pending',
    ],
    [
      'first connection',
      { reachable: true, socketStatus: 'connecting', reconnectAttempt: 0 },
      'Connecting…',
      'pending',
    ],
    [
      'disconnected',
      { reachable: true, socketStatus: 'disconnected', reconnectAttempt: 0 },
      'Reconnecting…',
      'pending',
    ],
  ])('%s', (_name, state, label, tone) => {
    render(<DesktopConnectionStatus {...state} />);
    const badge = screen.getByRole('status');
    expect(badge.textContent).toBe(label);
    expect(badge.getAttribute('title')).toBe(label);
    expect(badge.dataset.tone).toBe(tone);
  });
});
