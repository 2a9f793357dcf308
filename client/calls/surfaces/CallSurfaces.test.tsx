// The call view stays mounted while the surface floats: leaving it would tell
// the service the user left the call.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { useCallStore } from '../store/callStore';
import { CallSurfaces } from './CallSurfaces';

const lifecycle = vi.hoisted(() => ({ mounts: 0, unmounts: 0 }));

vi.mock('../view/CallView', () => ({
  CallView: ({ chatId }: { chatId: string }) => {
    useEffect(() => {
      lifecycle.mounts += 1;
      return () => {
        lifecycle.unmounts += 1;
      };
    }, []);
    return <p>view of {chatId}</p>;
  },
}));
vi.mock('./FloatingCallCard', () => ({ FloatingCallCard: () => <p>floating card</p> }));

afterEach(() => {
  cleanup();
  act(() => useCallStore.getState().clear());
  lifecycle.mounts = 0;
  lifecycle.unmounts = 0;
});

describe('the call surfaces', () => {
  it('keeps one call view mounted from full screen to floating and back, and lets it go when closed', () => {
    act(() => {
      useCallStore.getState().applyCallStarted({ id: 'call-1', chatId: 'chat-1' });
      useCallStore.getState().openCallSurface('chat-1');
    });
    render(<CallSurfaces />);
    expect(screen.getByText('view of chat-1')).toBeTruthy();

    act(() => useCallStore.getState().setCallSurfaceMode('floating'));
    expect(screen.getByText('floating card')).toBeTruthy();
    expect(screen.getByText('view of chat-1').closest('[data-call-surface]')?.className).toContain('hidden');

    act(() => useCallStore.getState().setCallSurfaceMode('fullscreen'));
    expect(screen.queryByText('floating card')).toBeNull();
    expect(lifecycle).toEqual({ mounts: 1, unmounts: 0 });

    act(() => useCallStore.getState().closeCallSurface());
    expect(lifecycle).toEqual({ mounts: 1, unmounts: 1 });
  });
});
