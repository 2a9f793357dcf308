import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { settingsPanels } from '../foundation/settings/settingsPanels';
import { applyLanguage } from '../foundation/settings';
import { registerNotifications } from '.';

afterEach(cleanup);

describe('registerNotifications', () => {
  it('hands the notifications tab a panel that arrives with its texts', async () => {
    await applyLanguage('ru');
    registerNotifications();
    const [panel] = settingsPanels('notifications');
    expect(panel?.id).toBe('notification-preferences');

    const Panel = await panel.load();
    render(<Panel />);
    expect(screen.getByText('Включено каналов: 5/5')).toBeTruthy();
  });
});
