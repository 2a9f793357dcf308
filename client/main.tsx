// Client entry. Importing the settings store reads "settings-storage" and
// applies its language and theme; the first render waits for that
// language's texts, so the first screen is already translated.
import './firstPage';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { applyLanguage, registerSettings, useSettingsStore } from './foundation/settings';
import { selectIsSignedIn, useAuthStore } from './foundation/session';
import { App } from './foundation/shell/App';
import { prefetchRoute } from './foundation/shell/firstRoute';
import { registerCalls } from './calls';
import { registerMessaging } from './messaging';
import { registerNotifications } from './notifications';
import { registerPublicFiles } from './public-files';

registerMessaging();
registerCalls();
registerNotifications();
registerPublicFiles();
registerSettings();

function render(): void {
  const container = document.getElementById('root');
  if (!container) return;
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

// The first page's modules load together with its texts, so that it is drawn
// whole rather than through a loading placeholder.
void Promise.all([
  applyLanguage(useSettingsStore.getState().language),
  prefetchRoute(window.location.pathname, selectIsSignedIn(useAuthStore.getState())),
]).finally(render);
