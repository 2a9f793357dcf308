// What a screen learns about the workspace pane it is drawn in. The workspace
// itself belongs to the messaging subsystem; any screen may ask through
// `usePaneContext`, which answers null outside a pane.
import { createContext, useContext } from 'react';

export type DocumentParamValue = string | number | boolean | null;

/** One tab of the desktop workspace: a registered page shown at `route`. */
export interface WorkspaceDocument {
  /** e.g. "doc:chats", "doc:chat:" + chat id */
  id: string;
  kind: string;
  title: string;
  /** Path and query that render the document. */
  route: string;
  params?: Record<string, DocumentParamValue>;
  closable: boolean;
  restorable: boolean;
  singleton: boolean;
  dedupeKey?: string;
  iconKey: string;
}

export interface PaneContextValue {
  document: WorkspaceDocument;
  /** The pane group's id, or "detached:" + document id in a detached window. */
  groupId: string;
  isActive: boolean;
  /** Renames the document's tab (or the detached window); an equal title changes nothing. */
  setTitle: (title: string) => void;
}

/** Pane ids of detached windows start with this, followed by the document id. */
export const DETACHED_PANE_PREFIX = 'detached:';

export const PaneContext = createContext<PaneContextValue | null>(null);

/** The document, pane and active flag this screen is drawn under; null outside a pane. */
export function usePaneContext(): PaneContextValue | null {
  return useContext(PaneContext);
}
