import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { settingsPanels } from '../foundation/settings/settingsPanels';
import { applyLanguage } from '../foundation/settings';
import { registerPublicFiles } from '.';

afterEach(cleanup);

describe('registerPublicFiles', () => {
  it('hands the experience tab the storage-node panel, arriving with its texts', async () => {
    await applyLanguage('ua');
    registerPublicFiles();
    const panel = settingsPanels('experience').find((entry) => entry.id === 'zelta-node');
    expect(panel).toBeDefined();

    const Panel = await panel!.load();
    render(<Panel />);
    expect(screen.getByText('Діагностика клієнта MVP')).toBeTruthy();
    expect(screen.getByRole('button', { name: /^Режим архіву/ })).toBeTruthy();
  });
});
