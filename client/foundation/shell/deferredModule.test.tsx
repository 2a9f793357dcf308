import { Suspense } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { deferredModule } from './deferredModule';

afterEach(cleanup);

function Greeting({ name }: { name: string }) {
  return <p>hello {name}</p>;
}

const drawn = (Component: React.ComponentType<{ name: string }>) =>
  render(
    <Suspense fallback={<p>loading</p>}>
      <Component name="ann" />
    </Suspense>,
  );

describe('deferredModule', () => {
  it('draws a module fetched ahead directly, with no loading placeholder', async () => {
    const module = deferredModule(async () => Greeting);
    await module.load();
    drawn(module.Component);
    // Synchronously, in the first commit: React.lazy would show "loading" here.
    expect(screen.getByText('hello ann')).toBeTruthy();
    expect(screen.queryByText('loading')).toBeNull();
  });

  it('suspends for a module not fetched yet, then draws it with its props', async () => {
    const module = deferredModule(async () => Greeting);
    drawn(module.Component);
    expect(screen.getByText('loading')).toBeTruthy();
    expect(await screen.findByText('hello ann')).toBeTruthy();
    expect(module.loaded).toBe(Greeting);
  });

  it('fetches once for concurrent asks, and again after a failure', async () => {
    const loader = vi
      .fn<() => Promise<typeof Greeting>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue(Greeting);
    const module = deferredModule(loader);
    await expect(module.load()).rejects.toThrow('offline');
    expect(module.loaded).toBeNull();
    await Promise.all([module.load(), module.load()]);
    expect(loader).toHaveBeenCalledTimes(2);
    expect(module.loaded).toBe(Greeting);
  });
});
