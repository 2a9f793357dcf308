import type { ReactNode } from 'react';
import { QueryClientProvider } from '@tanstack/react-query';
import { queryClient } from './queryClient';

/**
 * The server-state cache for the screens under it. Every instance hands out
 * the one shared client, so screens under different layouts share one cache.
 * Loaded with the first layout that needs it: the sign-in screen has no
 * server state and starts without the query library.
 */
export default function QueryCacheProvider({ children }: { children: ReactNode }) {
  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}
