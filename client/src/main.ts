// The first screen until the application shell lands: says where the client
// runs and, in the desktop host, what the host reports about itself.
import { hostBridge, isDesktopHost } from '../foundation/hostBridge';

function render(root: HTMLElement, lines: string[]): void {
  root.replaceChildren(
    ...lines.map((text, index) => {
      const element = document.createElement(index === 0 ? 'h1' : 'p');
      element.textContent = text;
      return element;
    }),
  );
}

async function start(): Promise<void> {
  const root = document.getElementById('root');
  if (!root) {
    return;
  }
  const bridge = hostBridge();
  render(root, ['Zelta Messenger', isDesktopHost() ? 'Desktop runtime' : 'Web runtime']);
  if (bridge) {
    const logPath = await bridge.invoke<string>('desktop_log_file_path').catch(String);
    render(root, ['Zelta Messenger', `Desktop runtime ${bridge.version}`, `Log: ${logPath}`]);
  }
  document.documentElement.dataset.ready = 'true';
}

void start();
