import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { DesktopTitleBar } from './DesktopTitleBar';
import { withFakeDesktopHost, type FakeDesktopHost } from '../host/fakeDesktopHost';

let host: FakeDesktopHost;
withFakeDesktopHost((installed) => (host = installed));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('DesktopTitleBar', () => {
  it.each([
    [true, 'Restore', 'restore-icon'],
    [false, 'Maximize', 'maximize-icon'],
  ])('window maximized at start (%s) shows %s', async (maximized, label, icon) => {
    host.answers.set('desktop_window_is_maximized', maximized);
    render(<DesktopTitleBar />);
    expect(await screen.findByRole('button', { name: label })).toBeTruthy();
    expect(screen.getByTestId(icon)).toBeTruthy();
  });

  it('sends the window commands and follows the toggle answer', async () => {
    host.answers.set('desktop_window_is_maximized', false);
    host.answers.set('desktop_window_toggle_maximize', true);
    render(<DesktopTitleBar title="Chats" />);
    await waitFor(() => expect(host.commands('desktop_window_is_maximized')).toHaveLength(1));

    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Maximize' }));
    expect(await screen.findByRole('button', { name: 'Restore' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));

    await waitFor(() =>
      expect(host.calls.map((call) => call.command)).toEqual([
        'desktop_window_is_maximized',
        'desktop_window_minimize',
        'desktop_window_toggle_maximize',
        'desktop_window_close',
      ]),
    );
  });

  it.each([
    ['Chats', 'Zelta Messenger - Chats'],
    [undefined, 'Zelta Messenger'],
  ])('title %s reads %s', (title, caption) => {
    render(<DesktopTitleBar title={title} />);
    expect(screen.getByTestId('title-bar-drag-region').getAttribute('title')).toBe(caption);
    expect(screen.getByText(caption)).toBeTruthy();
  });

  it.each([
    [0, 1],
    [2, 0],
  ])('mouse button %i in the drag region starts %i drags', async (button, drags) => {
    render(<DesktopTitleBar />);
    fireEvent.mouseDown(screen.getByTestId('title-bar-drag-region'), { button });
    await waitFor(() => expect(host.commands('plugin:window|start_dragging')).toHaveLength(drags));
  });

  it('logs a failing command and keeps the icon', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.failures.set('desktop_window_toggle_maximize', 'failed to maximize window: busy');
    render(<DesktopTitleBar />);
    fireEvent.click(screen.getByRole('button', { name: 'Maximize' }));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        'DesktopTitleBar command failed: desktop_window_toggle_maximize',
        'failed to maximize window: busy',
      ),
    );
    expect(screen.getByTestId('maximize-icon')).toBeTruthy();
  });

  it('renders the caller actions and the connection badge', () => {
    render(<DesktopTitleBar actions={<button type="button">Return</button>} connectionBadge={<span>Online</span>} />);
    expect(screen.getByRole('button', { name: 'Return' })).toBeTruthy();
    expect(screen.getByText('Online')).toBeTruthy();
  });
});
