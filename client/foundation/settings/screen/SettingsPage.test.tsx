import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import type { RuntimeKind } from '../../runtime';
import { useAuthStore } from '../../session';
import { registerSettingsPanel } from '../settingsPanels';
import { applyLanguage, initialSettings, useSettingsStore } from '../settingsStore';
import { ensureSettingsTexts } from '../settingsTexts';
import { SettingsPage } from './SettingsPage';

const runtime = vi.hoisted(() => ({ kind: 'web' as RuntimeKind }));
vi.mock('../../runtime', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../runtime')>();
  return { ...original, useRuntime: () => original.runtimeFlags(runtime.kind) };
});

beforeAll(async () => {
  await applyLanguage('en');
  await ensureSettingsTexts('en');
});

beforeEach(() => {
  runtime.kind = 'web';
  localStorage.clear();
  useSettingsStore.setState({ ...initialSettings, language: 'en' });
  useAuthStore.setState({
    user: { id: 'u1', email: 'ada@example.org', username: 'ada', role: 'user', kycLevel: 3 },
    token: 't',
    isAuthenticated: true,
  });
  // The update card's manifest request; the card is only looked for, not checked, here.
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response('Not found', { status: 404 })),
  );
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.documentElement.classList.remove('dark');
});

function open() {
  render(
    <MemoryRouter initialEntries={['/settings']}>
      <SettingsPage />
    </MemoryRouter>,
  );
}

const tab = (name: string) => screen.getByRole('tab', { name });
const openTab = (name: string) => fireEvent.click(tab(name));

describe('SettingsPage', () => {
  it('opens on Overview with the summary and quick links, and no update card in a browser', () => {
    open();
    expect(screen.getAllByRole('tab').map((node) => node.textContent)).toEqual([
      'Overview',
      'Experience',
      'Notifications',
      'Account',
    ]);
    expect(tab('Overview').getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('Saved instantly on this device')).toBeTruthy();
    expect(screen.getByText('English · Light')).toBeTruthy();
    expect(screen.getByText('Full KYC')).toBeTruthy();
    const links = within(screen.getByRole('navigation', { name: 'Quick links' })).getAllByRole('link');
    expect(links.map((link) => link.getAttribute('href'))).toEqual([
      '/profile',
      '/notifications',
      '/trust-rating',
      '/favorites',
      '/reviews',
    ]);
    expect(screen.queryByRole('region', { name: 'Application updates' })).toBeNull();
  });

  it.each<[RuntimeKind, boolean]>([
    ['desktop', true],
    ['mobile-android', true],
    ['mobile-ios', false],
    ['web', false],
  ])('shows the update card in the %s runtime: %s', (kind, shown) => {
    runtime.kind = kind;
    open();
    expect(screen.queryByRole('region', { name: 'Application updates' }) !== null).toBe(shown);
  });

  it('saves language, theme and file switches at once', async () => {
    open();
    openTab('Experience');
    fireEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    expect(useSettingsStore.getState().theme).toBe('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);

    fireEvent.click(screen.getByRole('switch', { name: 'Accept files automatically' }));
    fireEvent.click(screen.getByRole('switch', { name: 'Mobile seeding only while charging' }));
    expect(useSettingsStore.getState()).toMatchObject({ autoAcceptFiles: false, seedOnMobileChargingOnly: true });
    expect(JSON.parse(localStorage.getItem('settings-storage') ?? '{}').state).toMatchObject({
      theme: 'dark',
      autoAcceptFiles: false,
      seedOnMobileChargingOnly: true,
    });

    fireEvent.click(screen.getByRole('radio', { name: 'Українська' }));
    expect(useSettingsStore.getState().language).toBe('ua');
    // The screen's own texts follow the language switch.
    expect(await screen.findByRole('tab', { name: 'Огляд' })).toBeTruthy();
    await applyLanguage('en');
  });

  it('says so when no notification panel is registered', () => {
    open();
    openTab('Notifications');
    expect(screen.getByText('Notification preferences are not available in this version of the app.')).toBeTruthy();
  });

  it('draws the registered panels of a tab in order, each with a loading state until it arrives', async () => {
    let arrive: () => void = () => undefined;
    const late = new Promise<void>((resolve) => {
      arrive = resolve;
    });
    registerSettingsPanel({
      id: 'test.second',
      tab: 'experience',
      order: 20,
      load: async () => () => <p>second panel</p>,
    });
    registerSettingsPanel({
      id: 'test.first',
      tab: 'experience',
      order: 10,
      load: () => late.then(() => () => <p>first panel</p>),
    });
    registerSettingsPanel({
      id: 'test.notifications',
      tab: 'notifications',
      order: 1,
      load: async () => () => <p>notification preferences</p>,
    });

    open();
    openTab('Experience');
    expect(screen.getAllByText('Loading...')).toHaveLength(2);
    expect(await screen.findByText('second panel')).toBeTruthy();
    expect(screen.getAllByText('Loading...')).toHaveLength(1);
    arrive();
    const first = await screen.findByText('first panel');
    const second = screen.getByText('second panel');
    const files = screen.getByRole('region', { name: 'Files' });
    expect(first.compareDocumentPosition(second) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(second.compareDocumentPosition(files) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();

    openTab('Notifications');
    expect(await screen.findByText('notification preferences')).toBeTruthy();
    expect(screen.queryByText('Notification preferences are not available in this version of the app.')).toBeNull();
  });

  it('keeps the screen when a panel fails to load, and loads it again on retry', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    let fail = true;
    registerSettingsPanel({
      id: 'test.flaky',
      tab: 'account',
      order: 1,
      load: async () => {
        if (fail) throw new Error('chunk missing');
        return () => <p>flaky panel</p>;
      },
    });
    open();
    openTab('Account');
    expect(await screen.findByText(/This section could not be loaded/)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.getByText('flaky panel')).toBeTruthy());
  });
});
