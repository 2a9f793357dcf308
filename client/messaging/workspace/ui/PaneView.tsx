// One pane: its tab strip and buttons above its active document (or the
// empty-pane texts), the drop hint while a tab is dragged over it, and a
// press anywhere in it makes it the active pane.
import { memo, useCallback, useMemo, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import clsx from 'clsx';
import type { PaneGroup, WorkspaceDocument } from '../workspaceTypes';
import { useWorkspaceStore } from '../workspaceStore';
import { PaneButtons } from './PaneButtons';
import { PaneDocument } from './PaneDocument';
import { workspacePaneNavigation, type BrowserNavigate } from './paneNavigation';
import { TabStrip } from './TabStrip';

export interface PaneViewProps {
  group: PaneGroup;
  /** The group's documents, in tab order. */
  documents: readonly WorkspaceDocument[];
  isActive: boolean;
  maximized: boolean;
  canCloseTabs: boolean;
  canClosePane: boolean;
  /** The dragged tab's title while it hovers over this pane. */
  dropTitle: string | null;
  navigateBrowser: BrowserNavigate;
  onToggleMaximize: (groupId: string) => void;
  onPopOut: (groupId: string, document: WorkspaceDocument) => void;
  onPressTab: (event: PointerEvent, groupId: string, document: WorkspaceDocument, title: string) => void;
}

function EmptyPane() {
  const { t } = useTranslation();
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center">
      <p className="font-medium text-gray-700 dark:text-gray-300">{t('workspace.emptyPaneTitle')}</p>
      <p className="max-w-sm text-sm text-gray-500 dark:text-gray-400">{t('workspace.emptyPaneHint')}</p>
    </div>
  );
}

function DropHint({ title }: { title: string }) {
  const { t } = useTranslation();
  return (
    <div className="pointer-events-none absolute inset-0 z-20 flex items-center justify-center border-2 border-dashed border-indigo-400 bg-indigo-50/70 text-sm font-medium text-indigo-800 dark:bg-indigo-950/60 dark:text-indigo-200">
      {t('workspace.moveHere', { title })}
    </div>
  );
}

export const PaneView = memo(function PaneView({
  group,
  documents,
  isActive,
  maximized,
  canCloseTabs,
  canClosePane,
  dropTitle,
  navigateBrowser,
  onToggleMaximize,
  onPopOut,
  onPressTab,
}: PaneViewProps) {
  const groupId = group.id;
  const active = documents.find((document) => document.id === group.activeDocumentId) ?? null;
  const navigation = useMemo(() => workspacePaneNavigation(groupId, navigateBrowser), [groupId, navigateBrowser]);

  const activate = useCallback(
    (documentId: string) => useWorkspaceStore.getState().activateDocument(groupId, documentId),
    [groupId],
  );
  const close = useCallback(
    (documentId: string) => useWorkspaceStore.getState().closeDocument(groupId, documentId),
    [groupId],
  );
  const pressTab = useCallback(
    (event: PointerEvent, document: WorkspaceDocument, title: string) => onPressTab(event, groupId, document, title),
    [groupId, onPressTab],
  );
  const activeId = active?.id ?? null;
  const setTitle = useCallback(
    (title: string) => {
      if (activeId !== null) useWorkspaceStore.getState().updateDocumentTitle(activeId, title);
    },
    [activeId],
  );
  const focusPane = () => {
    if (!isActive) useWorkspaceStore.getState().setActiveGroup(groupId);
  };

  return (
    <section
      data-pane-id={groupId}
      aria-current={isActive ? 'true' : undefined}
      onPointerDownCapture={focusPane}
      className={clsx(
        'relative flex h-full min-h-0 min-w-0 flex-col border',
        isActive ? 'border-indigo-300 dark:border-indigo-700' : 'border-gray-200 dark:border-gray-800',
      )}
    >
      <header className="flex items-end border-b border-gray-200 bg-gray-50 pt-1 dark:border-gray-800 dark:bg-gray-900">
        <TabStrip
          groupId={groupId}
          documents={documents}
          activeDocumentId={group.activeDocumentId}
          canClose={canCloseTabs}
          onActivate={activate}
          onClose={close}
          onPressTab={pressTab}
        />
        <PaneButtons
          maximized={maximized}
          canPopOut={active !== null}
          canClosePane={canClosePane}
          onToggleMaximize={() => onToggleMaximize(groupId)}
          onPopOut={() => active && onPopOut(groupId, active)}
          onSplitRight={() => useWorkspaceStore.getState().splitGroup(groupId, 'row')}
          onSplitDown={() => useWorkspaceStore.getState().splitGroup(groupId, 'column')}
          onClosePane={() => useWorkspaceStore.getState().closeGroup(groupId)}
        />
      </header>
      <div className="relative min-h-0 flex-1 overflow-y-auto">
        {active ? (
          <PaneDocument
            key={active.id}
            document={active}
            groupId={groupId}
            isActive={isActive}
            navigation={navigation}
            setTitle={setTitle}
          />
        ) : (
          <EmptyPane />
        )}
        {dropTitle !== null ? <DropHint title={dropTitle} /> : null}
      </div>
    </section>
  );
});
