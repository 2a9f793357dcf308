import { describe, expect, it, vi } from 'vitest';
import { chatCallStarter } from '../foundation/shell/chatAddons';
import { routeTable, SCREEN_IDS } from '../foundation/shell/routeTable';
import { hasScreen } from '../foundation/shell/screenRegistry';
import { signedInRuntimes } from '../foundation/shell/signedInRuntimes';
import { registerMessaging } from '../messaging';
import { registerCalls } from '.';

registerMessaging();
registerCalls();

describe('what calls hands the shell', () => {
  it('the screens of the call route and the incoming-call route', () => {
    const byPath = (path: string) => routeTable.find((entry) => entry.path === path)?.screen;
    expect(byPath('/chats/:chatId/call')).toMatchObject({ kind: 'registered', id: SCREEN_IDS.callRoute });
    expect(byPath('/incoming-call')).toMatchObject({ kind: 'registered', id: SCREEN_IDS.incomingCall });
    expect(hasScreen(SCREEN_IDS.callRoute) && hasScreen(SCREEN_IDS.incomingCall)).toBe(true);
  });

  it('its runtime on every signed-in page, inside the realtime connection', () => {
    const names = (scope: 'adaptive' | 'full') => signedInRuntimes(scope).map(({ name, kind }) => `${name}:${kind}`);
    expect(names('adaptive')).toEqual(['realtime:provider', 'calls:provider']);
    expect(names('full')).toEqual(['realtime:provider', 'calls:provider', 'chat-history-repair:sidecar']);
  });

  it("the chat screen's call button, which opens the chat's call full screen", async () => {
    chatCallStarter()?.('c5');
    const { useCallStore } = await import('./store/callStore');
    await vi.waitFor(() =>
      expect([useCallStore.getState().surfaceMode, useCallStore.getState().surfaceChatId]).toEqual([
        'fullscreen',
        'c5',
      ]),
    );
  });
});
