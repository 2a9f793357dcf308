import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import type { PublicShareResult } from '../messages/shareLinks';
import { SharedMessagePage } from './SharedMessagePage';

const answer = vi.hoisted(() => ({ current: null as PublicShareResult | null }));
vi.mock('../messages/shareLinks', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../messages/shareLinks')>()),
  loadPublicShare: vi.fn(async () => answer.current),
}));

afterEach(cleanup);

function open(result: PublicShareResult) {
  answer.current = result;
  render(
    <MemoryRouter initialEntries={['/s/tok1']}>
      <Routes>
        <Route path="/s/:token" element={<SharedMessagePage />} />
      </Routes>
    </MemoryRouter>,
  );
}

const share = (message: object, delivery?: object): PublicShareResult => ({
  status: 'ok',
  share: {
    id: 's1',
    token: 'tok1',
    createdAt: '2026-01-01T00:00:00Z',
    viewCount: 1,
    snapshot: { message, sender: { username: 'ann' } },
    delivery,
  },
});

describe('SharedMessagePage', () => {
  it('shows the failure text it is given', async () => {
    open({ status: 'error', text: 'Shared message not found' });
    expect((await screen.findByRole('alert')).textContent).toBe('Shared message not found');
  });

  it('shows the sender and the text, and marks the page as not for indexing', async () => {
    open(share({ content: 'hello <b>x</b>', type: 'text', createdAt: '2026-01-01T10:00:00Z' }));
    expect(await screen.findByText('hello <b>x</b>')).toBeTruthy();
    expect(screen.getByText('ann')).toBeTruthy();
    expect(document.title).toBe('Shared message - Zelta Messenger');
    expect(document.head.querySelector('meta[name="robots"]')?.getAttribute('content')).toBe('noindex,nofollow');
    expect(document.head.querySelector('link[rel="canonical"]')?.getAttribute('href')).toBe('/s/tok1');
  });

  it.each<[string, object | undefined, string | null]>([
    ['without direct delivery', undefined, 'Guest download for this shared cloud file is not available yet.'],
    [
      'with a direct address',
      { cloudFile: { mode: 'direct_url', url: 'https://files.example.org/a.pdf' } },
      'Open or download shared file',
    ],
    [
      'with a script address',
      { cloudFile: { mode: 'direct_url', url: 'javascript:alert(1)' } },
      'Guest download for this shared cloud file is not available yet.',
    ],
  ])('a cloud file %s', async (_name, delivery, text) => {
    open(
      share(
        {
          content: 'a.pdf',
          type: 'cloud_file',
          metadata: { cloudFile: { fileName: 'a.pdf', mimeType: 'application/pdf', size: 1536 } },
        },
        delivery,
      ),
    );
    expect(await screen.findByText('application/pdf · 1.5 KB')).toBeTruthy();
    expect(screen.getByText(text as string)).toBeTruthy();
  });
});
