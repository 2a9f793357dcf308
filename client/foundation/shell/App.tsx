// The application root. Until the shell lands it shows which runtime the
// client runs in and marks the document ready for the start-up probes.
import { useEffect, useState } from 'react';
import { hostBridge, isDesktopHost } from '../host/hostBridge';

export function App() {
  const [logPath, setLogPath] = useState<string | null>(null);

  useEffect(() => {
    const bridge = hostBridge();
    if (bridge) {
      bridge.invoke<string>('desktop_log_file_path').then(setLogPath, (error: unknown) => setLogPath(String(error)));
    }
    document.documentElement.dataset.ready = 'true';
  }, []);

  return (
    <main className="p-8 font-sans">
      <h1 className="text-2xl font-semibold">Zelta Messenger</h1>
      <p>{isDesktopHost() ? 'Desktop runtime' : 'Web runtime'}</p>
      {logPath && <p className="text-sm text-gray-500">Log: {logPath}</p>}
    </main>
  );
}
