import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useServiceHealthStore } from '../../foundation/http/serviceHealth';
import { initialRealtimeStatus, publishRealtimeStatus } from '../../foundation/realtime/connectionStatus';
import type { RuntimeKind } from '../../foundation/runtime';
import { applyLanguage, useSettingsStore } from '../../foundation/settings';
import type { ChatCacheDebugSnapshot, ChatCacheWindowStats, LocalChatCache } from '../../messaging';
import { ensurePublicFilesTexts } from '../publicFilesTexts';
import { NodeSettingsPanel } from './NodeSettingsPanel';

function snapshot(overrides: Partial<ChatCacheDebugSnapshot> = {}): ChatCacheDebugSnapshot {
  const counts = Object.fromEntries(
    ['windowWrites', 'windowReadHits', 'pruneRuns', 'openSuccesses'].map((name) => [name, 0]),
  ) as unknown as ChatCacheDebugSnapshot['counts'];
  return {
    runtime: 'web',
    indexedDbAvailable: true,
    counts,
    lastOperation: null,
    lastChatId: null,
    lastError: null,
    lastUpdatedAt: '2026-12-17T00:00:00.000Z',
    ...overrides,
  };
}

/** A cache whose window-statistics reads wait until the test answers them, in any order. */
function fakeCache(initial: ChatCacheDebugSnapshot = snapshot()) {
  const reads: Array<(stats: ChatCacheWindowStats | null) => void> = [];
  let diagnostics = initial;
  const cache = {
    readWindowStats: vi.fn(() => new Promise<ChatCacheWindowStats | null>((resolve) => reads.push(resolve))),
    getDiagnostics: vi.fn(() => diagnostics),
  } as unknown as LocalChatCache;
  return {
    cache,
    reads,
    setDiagnostics: (next: ChatCacheDebugSnapshot) => {
      diagnostics = next;
    },
    answer: async (index: number, stats: ChatCacheWindowStats | null) => {
      await act(async () => reads[index](stats));
    },
  };
}

/** The value shown next to a diagnostics label. */
function row(label: string): string | null {
  return screen.getByText(label).parentElement?.querySelector('dd')?.textContent ?? null;
}

function renderPanel(cache: LocalChatCache, runtime: RuntimeKind = 'web') {
  return render(<NodeSettingsPanel cache={cache} runtime={runtime} />);
}

beforeAll(async () => {
  await applyLanguage('en');
  await ensurePublicFilesTexts('en');
});

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.setState({ zeltaNodeMode: 'disabled' });
  useServiceHealthStore.getState().setOnline(true);
  publishRealtimeStatus({ socketStatus: 'connected', isConnected: true, reconnectAttempt: 0 });
});

afterEach(() => {
  cleanup();
  publishRealtimeStatus(initialRealtimeStatus);
  useServiceHealthStore.getState().reset();
});

describe('NodeSettingsPanel', () => {
  it('shows "loading" until the window statistics are read, then the count, fill and times', async () => {
    const fake = fakeCache();
    renderPanel(fake.cache);
    expect(row('Windows now')).toBe('loading');
    expect(row('Archive fill')).toBe('loading');
    expect(row('Retention')).toBe('3d / 30 windows');
    expect(row('Archive')).toBe('inactive');
    expect(screen.getByText('Last cached window update: none')).toBeTruthy();

    fake.setDiagnostics(
      snapshot({
        counts: { ...snapshot().counts, windowWrites: 7, windowReadHits: 3, pruneRuns: 2 },
        lastOperation: 'window-write',
      }),
    );
    await fake.answer(0, {
      windowCount: 12,
      lastWindowUpdatedAt: '2026-12-01T10:00:00.000Z',
      lastWindowAccessedAt: null,
    });

    expect(row('Windows now')).toBe('12');
    expect(row('Archive fill')).toBe('40%');
    expect([row('Writes'), row('Read hits'), row('Prunes'), row('Last op')]).toEqual(['7', '3', '2', 'window-write']);
    expect(screen.getByText('Last cached window update: 2026-12-01T10:00:00.000Z')).toBeTruthy();
    expect(screen.getByText('Last cached window access: none')).toBeTruthy();
  });

  it('stores a chosen mode at once and reads the window statistics again; a late older reply is dropped', async () => {
    const fake = fakeCache();
    renderPanel(fake.cache);
    expect(fake.cache.readWindowStats).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole('button', { name: /^Archive mode/ }));
    expect(JSON.parse(localStorage.getItem('settings-storage') ?? '{}').state.zeltaNodeMode).toBe('archive');
    expect(screen.getByRole('button', { name: /^Archive mode/ }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: /^Disabled/ }).getAttribute('aria-pressed')).toBe('false');
    expect(fake.cache.readWindowStats).toHaveBeenCalledTimes(2);

    await fake.answer(1, { windowCount: 9, lastWindowUpdatedAt: null, lastWindowAccessedAt: null });
    await fake.answer(0, { windowCount: 1, lastWindowUpdatedAt: null, lastWindowAccessedAt: null });
    expect(row('Windows now')).toBe('9');
  });

  it.each<[string, RuntimeKind, string, string, string]>([
    [
      'desktop',
      'desktop',
      'Desktop runtime',
      'On desktop, Archive/Repair/Advanced modes extend the local chat cache retention window for Zelta-NODE MVP testing.',
      'desktop',
    ],
    [
      'web',
      'web',
      'Web/mobile runtime',
      'On web/mobile, this setting is stored for visibility but extended archive retention is only active on desktop.',
      'web',
    ],
    [
      'mobile',
      'mobile-android',
      'Web/mobile runtime',
      'On web/mobile, this setting is stored for visibility but extended archive retention is only active on desktop.',
      'mobile-android',
    ],
  ])('%s: runtime badge, hint and diagnostics runtime', (_name, runtime, badge, hint, shown) => {
    renderPanel(fakeCache().cache, runtime);
    expect(screen.getByText(badge)).toBeTruthy();
    expect(screen.getByText(hint)).toBeTruthy();
    expect(row('Runtime')).toBe(shown);
  });

  it('follows the mode, the service and the socket in its readiness', async () => {
    renderPanel(fakeCache().cache, 'desktop');
    const badge = () => screen.getByText(/^(Ready|Limited|Blocked) \/ /).textContent;
    expect(screen.getByText('Zelta-NODE MVP partially ready')).toBeTruthy();
    expect(badge()).toBe('Limited / Disabled');
    expect(
      screen.getByText(
        'Enable Archive or Repair mode in Settings before expecting desktop archive retention to increase.',
      ),
    ).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /^Repair mode/ }));
    expect(screen.getByText('Zelta-NODE MVP ready')).toBeTruthy();
    expect(badge()).toBe('Ready / Repair mode');

    act(() => useServiceHealthStore.getState().setOnline(false));
    expect(screen.getByText('Zelta-NODE MVP blocked')).toBeTruthy();
    expect(row('Backend')).toBe('offline');
    expect(screen.getByText('Backend health is offline, so repair sessions cannot be orchestrated.')).toBeTruthy();

    act(() => useServiceHealthStore.getState().setOnline(true));
    act(() => publishRealtimeStatus({ socketStatus: 'reconnecting', isConnected: false, reconnectAttempt: 1 }));
    expect(row('Socket')).toBe('disconnected');
    expect(screen.getByText('Realtime socket is disconnected, so repair requests cannot be relayed.')).toBeTruthy();
  });

  it('counts the cache as unavailable without IndexedDB', () => {
    renderPanel(fakeCache(snapshot({ indexedDbAvailable: false })).cache, 'desktop');
    expect(row('Cache')).toBe('unavailable');
    expect(screen.getByText('Zelta-NODE MVP blocked')).toBeTruthy();
    expect(
      screen.getByText('Local chat cache is unavailable, so this client cannot act as a reliable repair source.'),
    ).toBeTruthy();
  });
});
