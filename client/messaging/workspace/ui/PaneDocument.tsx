// One document drawn as a pane's content: its route's screen at the
// document's own location, told which document and pane it is in, behind the
// pane's error boundary and its loading text.
import { Suspense, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { PaneContext, type PaneContextValue, type WorkspaceDocument } from '../../../foundation/shell/paneContext';
import { SignedInScreenRoutes } from '../../../foundation/shell/ScreenRoutes';
import { PaneRouter, type PaneNavigation } from './PaneRouter';
import { WorkspacePaneErrorBoundary } from './WorkspacePaneErrorBoundary';

function DocumentLoading() {
  const { t } = useTranslation();
  return (
    <p role="status" className="p-6 text-center text-sm text-gray-500 dark:text-gray-400">
      {t('workspace.loadingDocument')}
    </p>
  );
}

export interface PaneDocumentProps {
  document: WorkspaceDocument;
  groupId: string;
  isActive: boolean;
  navigation: PaneNavigation;
  setTitle: (title: string) => void;
}

export function PaneDocument({ document, groupId, isActive, navigation, setTitle }: PaneDocumentProps) {
  const context = useMemo<PaneContextValue>(
    () => ({ document, groupId, isActive, setTitle }),
    [document, groupId, isActive, setTitle],
  );
  return (
    <PaneContext.Provider value={context}>
      <WorkspacePaneErrorBoundary groupId={groupId}>
        <Suspense fallback={<DocumentLoading />}>
          <PaneRouter route={document.route} navigation={navigation}>
            <SignedInScreenRoutes />
          </PaneRouter>
        </Suspense>
      </WorkspacePaneErrorBoundary>
    </PaneContext.Provider>
  );
}
