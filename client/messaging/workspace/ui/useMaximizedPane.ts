// "Maximize pane" shows one pane alone and makes it active, remembering the
// pane that was active; "Restore panes" shows them all again and re-activates
// that one. A maximised pane that goes away restores the view.
import { useCallback, useEffect, useState } from 'react';
import { findGroup } from '../layoutSanitize';
import { useWorkspaceStore } from '../workspaceStore';

interface Maximized {
  groupId: string;
  previousActiveGroupId: string | null;
}

export function useMaximizedPane(): { maximizedGroupId: string | null; toggleMaximize: (groupId: string) => void } {
  const [maximized, setMaximized] = useState<Maximized | null>(null);
  const maximizedExists = useWorkspaceStore((state) =>
    maximized ? findGroup(state.layout, maximized.groupId) !== null : false,
  );

  useEffect(() => {
    if (maximized && !maximizedExists) setMaximized(null);
  }, [maximized, maximizedExists]);

  const toggleMaximize = useCallback(
    (groupId: string) => {
      const store = useWorkspaceStore.getState();
      if (maximized?.groupId === groupId) {
        setMaximized(null);
        const previous = maximized.previousActiveGroupId;
        if (previous !== null && findGroup(store.layout, previous)) store.setActiveGroup(previous);
        return;
      }
      setMaximized({ groupId, previousActiveGroupId: store.layout.activeGroupId });
      store.setActiveGroup(groupId);
    },
    [maximized],
  );

  return { maximizedGroupId: maximized && maximizedExists ? maximized.groupId : null, toggleMaximize };
}
