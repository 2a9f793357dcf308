// "Pop out active tab": the host opens the document in a window of its own;
// once it answers with the window's label the tab leaves this pane. One
// request at a time per document; outside the desktop app the host answers
// nothing and the tab stays.
import { useCallback, useRef } from 'react';
import { openDetachedWindow } from '../../../foundation/host';
import { useWorkspaceStore } from '../workspaceStore';
import type { WorkspaceDocument } from '../workspaceTypes';

export function usePopOut(): (groupId: string, document: WorkspaceDocument) => Promise<void> {
  const inFlight = useRef(new Set<string>());
  return useCallback(async (groupId, document) => {
    if (inFlight.current.has(document.id)) return;
    inFlight.current.add(document.id);
    try {
      const label = await openDetachedWindow({ documentId: document.id, route: document.route, title: document.title });
      if (typeof label === 'string' && label !== '') {
        useWorkspaceStore.getState().closeDocument(groupId, document.id);
      }
    } catch (error) {
      console.error('Failed to open detached workspace window', error);
    } finally {
      inFlight.current.delete(document.id);
    }
  }, []);
}
