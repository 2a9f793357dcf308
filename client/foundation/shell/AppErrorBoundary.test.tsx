import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { AppErrorBoundary, renderErrorLogLine } from './AppErrorBoundary';

const { logToHost } = vi.hoisted(() => ({ logToHost: vi.fn(async () => undefined) }));
vi.mock('../host', () => ({ logToHost }));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  logToHost.mockClear();
});

function Broken(): never {
  throw new Error('chart exploded');
}

describe('AppErrorBoundary', () => {
  it('replaces the page and writes one app_render_error line at ERROR', () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(
      <AppErrorBoundary>
        <Broken />
      </AppErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeTruthy();
    expect(screen.getByText('chart exploded')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reload app' })).toBeTruthy();
    expect(logToHost).toHaveBeenCalledTimes(1);
    expect(logToHost).toHaveBeenCalledWith(
      expect.stringMatching(/^app_render_error:chart exploded:.*:.*Broken/),
      'ERROR',
    );
    expect(consoleError).toHaveBeenCalledWith(
      '[AppErrorBoundary] Caught render error:',
      expect.any(Error),
      expect.any(String),
    );
  });
});

describe('renderErrorLogLine', () => {
  it('keeps the first four lines of each stack, joined with " | "', () => {
    const error = new Error('boom');
    error.stack = 'Error: boom\n  at a (a.js:1)\n  at b (b.js:2)\n  at c (c.js:3)\n  at d (d.js:4)';
    const componentStack = '\n    in Broken\n    in Section\n    in Layout\n    in App\n    in Root';
    expect(renderErrorLogLine(error, componentStack)).toBe(
      'app_render_error:boom:Error: boom | at a (a.js:1) | at b (b.js:2) | at c (c.js:3):in Broken | in Section | in Layout | in App',
    );
  });

  it('leaves the stack parts empty when there are none', () => {
    const error = new Error('bare');
    error.stack = undefined;
    expect(renderErrorLogLine(error, null)).toBe('app_render_error:bare::');
  });
});
