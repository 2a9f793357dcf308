// The shell's content area as the messaging subsystem fills it: in the
// desktop app the workspace (fetched on first use, with the messaging texts);
// elsewhere the routed screen alone.
import { lazy, Suspense, type ReactNode } from 'react';
import { ensureMessagingTexts } from '../../foundation/i18n';
import { useRuntime } from '../../foundation/runtime';
import { PageLoading } from '../../foundation/shell/PageLoading';

const MainWorkspace = lazy(() =>
  Promise.all([import('./ui/MainWorkspace'), ensureMessagingTexts()]).then(([module]) => {
    module.startMainWindow();
    return { default: module.MainWorkspace };
  }),
);

export function WorkspaceContentArea({ children }: { children: ReactNode }) {
  const { isDesktop } = useRuntime();
  if (!isDesktop) return <>{children}</>;
  return (
    <Suspense fallback={<PageLoading />}>
      <MainWorkspace>{children}</MainWorkspace>
    </Suspense>
  );
}
