// Client entry. Importing the settings store reads "settings-storage" and
// applies its language and theme; the first render waits for that
// language's texts, so the first screen is already translated.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { applyLanguage, useSettingsStore } from './foundation/settings';
import { App } from './foundation/shell/App';
import { registerMessaging } from './messaging';

registerMessaging();

function render(): void {
  const container = document.getElementById('root');
  if (!container) return;
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

void applyLanguage(useSettingsStore.getState().language).finally(render);
