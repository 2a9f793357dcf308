// The workspace of the main window: the tree of panes and splits, one pane
// alone while it is maximised, and the tab drag across panes.
import { memo, useCallback, useRef, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { useShallow } from 'zustand/react/shallow';
import { listGroups } from '../layoutSanitize';
import { useWorkspaceStore } from '../workspaceStore';
import type { PaneGroup, PaneNode, PaneSplit, WorkspaceDocument } from '../workspaceTypes';
import { PaneView } from './PaneView';
import type { BrowserNavigate } from './paneNavigation';
import { SplitHandle } from './SplitHandle';
import { useMaximizedPane } from './useMaximizedPane';
import { usePopOut } from './usePopOut';
import { useStableList } from './useStableList';
import { useTabDrag, type TabDragView } from './useTabDrag';

interface ShownPanes {
  /** Documents open across the panes shown. */
  documentCount: number;
  paneCount: number;
  /** Panes shown that hold at least one document. */
  panesWithDocuments: number;
}

interface TreeProps {
  shown: ShownPanes;
  maximizedGroupId: string | null;
  drag: TabDragView | null;
  navigateBrowser: BrowserNavigate;
  onToggleMaximize: (groupId: string) => void;
  onPopOut: (groupId: string, document: WorkspaceDocument) => void;
  onPressTab: ReturnType<typeof useTabDrag>['pressTab'];
}

function GroupNode({ group, ...tree }: TreeProps & { group: PaneGroup }) {
  const isActive = useWorkspaceStore((state) => state.layout.activeGroupId === group.id);
  const documents = useStableList(
    useWorkspaceStore(useShallow((state) => group.documentIds.map((id) => state.layout.documents[id]))).filter(
      (document): document is WorkspaceDocument => document !== undefined,
    ),
  );
  const { shown } = tree;
  const empty = documents.length === 0;
  const othersHoldDocuments = shown.panesWithDocuments - (empty ? 0 : 1) > 0;
  return (
    <PaneView
      group={group}
      documents={documents}
      isActive={isActive}
      maximized={tree.maximizedGroupId === group.id}
      canCloseTabs={shown.documentCount > 1}
      canClosePane={shown.paneCount > 1 && (empty || othersHoldDocuments)}
      dropTitle={tree.drag?.targetGroupId === group.id ? tree.drag.title : null}
      navigateBrowser={tree.navigateBrowser}
      onToggleMaximize={tree.onToggleMaximize}
      onPopOut={tree.onPopOut}
      onPressTab={tree.onPressTab}
    />
  );
}

function SplitNode({ split, ...tree }: TreeProps & { split: PaneSplit }) {
  const ref = useRef<HTMLDivElement>(null);
  const row = split.direction === 'row';
  const parts: ReactNode[] = [];
  split.children.forEach((child, index) => {
    if (index > 0)
      parts.push(<SplitHandle key={`handle:${index}`} split={split} index={index - 1} containerRef={ref} />);
    parts.push(
      <div
        key={child.id}
        className="flex min-h-0 min-w-0"
        style={{ flexGrow: split.sizes[index] ?? 1, flexShrink: 1, flexBasis: 0 }}
      >
        <NodeView node={child} {...tree} />
      </div>,
    );
  });
  return (
    <div
      ref={ref}
      data-split-id={split.id}
      className={row ? 'flex min-h-0 min-w-0 flex-1 flex-row' : 'flex min-h-0 min-w-0 flex-1 flex-col'}
    >
      {parts}
    </div>
  );
}

const NodeView = memo(function NodeView({ node, ...tree }: TreeProps & { node: PaneNode }) {
  return node.type === 'group' ? (
    <div className="flex min-h-0 min-w-0 flex-1">
      <GroupNode group={node} {...tree} />
    </div>
  ) : (
    <SplitNode split={node} {...tree} />
  );
});

function shownPanes(groups: readonly PaneGroup[]): ShownPanes {
  return {
    documentCount: groups.reduce((sum, group) => sum + group.documentIds.length, 0),
    paneCount: groups.length,
    panesWithDocuments: groups.filter((group) => group.documentIds.length > 0).length,
  };
}

function useShownPanes(root: PaneNode, maximizedGroupId: string | null): ShownPanes {
  const groups = listGroups(root);
  const shown = maximizedGroupId ? groups.filter((group) => group.id === maximizedGroupId) : groups;
  const summary = shownPanes(shown);
  const held = useRef(summary);
  const previous = held.current;
  if (
    previous.documentCount !== summary.documentCount ||
    previous.paneCount !== summary.paneCount ||
    previous.panesWithDocuments !== summary.panesWithDocuments
  ) {
    held.current = summary;
  }
  return held.current;
}

export function WorkspaceView() {
  const root = useWorkspaceStore((state) => state.layout.root);
  const navigate = useNavigate();
  const navigateBrowser = useCallback<BrowserNavigate>(
    (to, replace) => {
      if (typeof to === 'number') void navigate(to);
      else void navigate(to, { replace: replace === true });
    },
    [navigate],
  );
  const { maximizedGroupId, toggleMaximize } = useMaximizedPane();
  const shown = useShownPanes(root, maximizedGroupId);
  const popOut = usePopOut();
  const onPopOut = useCallback(
    (groupId: string, document: WorkspaceDocument) => void popOut(groupId, document),
    [popOut],
  );
  const { drag, pressTab } = useTabDrag();

  const maximized = maximizedGroupId ? listGroups(root).find((group) => group.id === maximizedGroupId) : undefined;
  const tree: TreeProps = {
    shown,
    maximizedGroupId,
    drag,
    navigateBrowser,
    onToggleMaximize: toggleMaximize,
    onPopOut,
    onPressTab: pressTab,
  };
  return (
    <div className="flex h-full min-h-0 flex-1" data-workspace="">
      <NodeView node={maximized ?? root} {...tree} />
    </div>
  );
}
