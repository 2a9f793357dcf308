import { QueryClient } from '@tanstack/react-query';

/** The server-state cache: no refetch on window focus, one retry on failure. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { refetchOnWindowFocus: false, retry: 1 },
    },
  });
}

export const queryClient = createQueryClient();
