// The desktop workspace's layout: panes (groups of tabs) arranged in a tree of
// row and column splits, and the documents the tabs show.
import type { DocumentParamValue, WorkspaceDocument } from '../../foundation/shell/paneContext';

export type { DocumentParamValue, WorkspaceDocument };

/** One pane: its tabs in order, the shown one and the pinned ones. */
export interface PaneGroup {
  /** "group:" + 8 random base-36 characters. */
  id: string;
  type: 'group';
  /** Ordered and unique. */
  documentIds: string[];
  /** One of `documentIds`, or null. */
  activeDocumentId: string | null;
  /** A subset of `documentIds`. */
  pinnedDocumentIds: string[];
}

export type SplitDirection = 'row' | 'column';

/** Children side by side ("row") or stacked ("column"). */
export interface PaneSplit {
  /** "split:" + 8 random base-36 characters. */
  id: string;
  type: 'split';
  direction: SplitDirection;
  /** One positive weight per child. */
  sizes: number[];
  /** At least two. */
  children: PaneNode[];
}

export type PaneNode = PaneGroup | PaneSplit;

export interface WorkspaceLayout {
  root: PaneNode;
  /** By document id; only documents some group references. */
  documents: Record<string, WorkspaceDocument>;
  activeGroupId: string | null;
  version: number;
}
