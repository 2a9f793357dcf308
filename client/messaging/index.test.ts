import { describe, expect, it } from 'vitest';
import { routeTable } from '../foundation/shell/routeTable';
import { hasScreen } from '../foundation/shell/screenRegistry';
import { signedInRuntimes } from '../foundation/shell/signedInRuntimes';
import { registerMessaging } from '.';

registerMessaging();

describe('what messaging hands the shell', () => {
  it('a screen for every route that shows a messaging screen', () => {
    const ids = routeTable.flatMap((entry) =>
      entry.screen?.kind === 'registered' && entry.screen.id.startsWith('messaging.') ? [entry.screen.id] : [],
    );
    expect(ids.length).toBeGreaterThanOrEqual(6);
    expect(ids.filter((id) => !hasScreen(id))).toEqual([]);
  });

  it('the connection on every signed-in page, the history repair on protected pages only', () => {
    const names = (scope: 'adaptive' | 'full') => signedInRuntimes(scope).map(({ name, kind }) => `${name}:${kind}`);
    expect(names('adaptive')).toEqual(['realtime:provider']);
    expect(names('full')).toEqual(['realtime:provider', 'chat-history-repair:sidecar']);
  });
});
