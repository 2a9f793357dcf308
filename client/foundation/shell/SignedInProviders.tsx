import { Suspense, type ReactNode } from 'react';
import { signedInRuntimes } from './signedInRuntimes';

type Props = {
  /** `full` for protected pages; `adaptive` pages get only the runtimes registered for all pages. */
  scope: 'full' | 'adaptive';
  children: ReactNode;
};

/**
 * Wraps the screens in the registered signed-in runtimes, outermost first:
 * each provider around everything after it, each sidecar beside it. The
 * runtimes' modules are fetched with the first signed-in page, so that the
 * sign-in and public pages load without them.
 */
export function SignedInProviders({ scope, children }: Props) {
  return signedInRuntimes(scope).reduceRight<ReactNode>(
    (inner, { name, kind, Component }) =>
      kind === 'provider' ? (
        <Component key={name}>{inner}</Component>
      ) : (
        <>
          <Suspense fallback={null}>
            <Component key={name}>{null}</Component>
          </Suspense>
          {inner}
        </>
      ),
    children,
  );
}
