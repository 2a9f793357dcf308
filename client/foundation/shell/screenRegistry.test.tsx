import { Suspense } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { preloadScreenWhenIdle, RegisteredScreen, registerScreens } from './screenRegistry';

const Fallback = () => <p>fallback</p>;
const labelled = (label: string) =>
  function Labelled() {
    return <p>{label}</p>;
  };

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the screen registry', () => {
  it('shows another screen when the id changes, and the fallback for an unknown id', async () => {
    registerScreens({ 'test.a': async () => labelled('screen a'), 'test.b': async () => labelled('screen b') });
    const view = render(
      <Suspense fallback={<p>loading</p>}>
        <RegisteredScreen id="test.a" fallback={Fallback} />
      </Suspense>,
    );
    expect(await screen.findByText('screen a')).toBeTruthy();
    view.rerender(
      <Suspense fallback={<p>loading</p>}>
        <RegisteredScreen id="test.b" fallback={Fallback} />
      </Suspense>,
    );
    expect(await screen.findByText('screen b')).toBeTruthy();
    view.rerender(
      <Suspense fallback={<p>loading</p>}>
        <RegisteredScreen id="test.none" fallback={Fallback} />
      </Suspense>,
    );
    expect(screen.getByText('fallback')).toBeTruthy();
  });

  it('draws a preloaded screen at once, without suspending', async () => {
    vi.useFakeTimers();
    const load = vi.fn(async () => labelled('preloaded'));
    registerScreens({ 'test.preloaded': load });
    const cancel = preloadScreenWhenIdle('test.preloaded');
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    cancel();
    render(
      <Suspense fallback={<p>loading</p>}>
        <RegisteredScreen id="test.preloaded" fallback={Fallback} />
      </Suspense>,
    );
    expect(screen.getByText('preloaded')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('fetches again after a failed fetch', async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(labelled('second try'));
    registerScreens({ 'test.flaky': load });
    const cancel = preloadScreenWhenIdle('test.flaky');
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(1));
    cancel();
    render(
      <Suspense fallback={<p>loading</p>}>
        <RegisteredScreen id="test.flaky" fallback={Fallback} />
      </Suspense>,
    );
    expect(await screen.findByText('second try')).toBeTruthy();
  });
});
