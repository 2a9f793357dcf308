import type { ReactNode } from 'react';

type Props = {
  /** `full` for protected pages; `adaptive` pages get only the first two runtimes. */
  scope: 'full' | 'adaptive';
  children: ReactNode;
};

/**
 * Where the signed-in runtimes wrap the screens, outermost first: the
 * realtime connection and the public-file runtime (both scopes), then the
 * chat-history repair runtime and the trust engine (full scope only).
 * None of these runtimes is part of the client yet, so this passes its
 * children through; each joins here, in that order, when it lands.
 */
export function SignedInProviders({ scope, children }: Props) {
  void scope;
  return <>{children}</>;
}
