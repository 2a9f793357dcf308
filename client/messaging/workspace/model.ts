// The workspace's model and stores, for its screens: types, the document
// registry, layout rules and operations, the two stores, and the pure helpers
// of resizing, tab dragging, pane errors, the smoke check and detached windows.
export type {
  DocumentParamValue,
  PaneGroup,
  PaneNode,
  PaneSplit,
  SplitDirection,
  WorkspaceDocument,
  WorkspaceLayout,
} from './workspaceTypes';
export { DOCUMENT_KINDS, documentForRoute, isDocumentRoute, routePathAndQuery } from './documentRegistry';
export {
  createDefaultLayout,
  findGroup,
  findSplit,
  groupHoldingDocument,
  listGroups,
  newGroupId,
  newSplitId,
  sanitizeLayout,
} from './layoutSanitize';
export {
  documentsEqual,
  workspaceReducer,
  type WorkspaceAction,
  type WorkspaceActionType,
  type WorkspaceResult,
} from './layoutOperations';
export {
  enableWorkspacePersistence,
  loadWorkspaceLayout,
  useWorkspaceStore,
  WORKSPACE_STORAGE_KEY,
  type WorkspaceStore,
} from './workspaceStore';
export { MIN_PANE_SHARE, resizeSplit } from './splitResize';
export {
  IDLE_TAB_DRAG,
  isTabDragStarted,
  moveTabDrag,
  pressTab,
  releaseTabDrag,
  TAB_DRAG_THRESHOLD_PX,
  type PendingTabDrag,
  type TabDragOutcome,
  type TabDragState,
} from './tabDrag';
export { firstStackLines, paneErrorMessage, recordPaneError, PANE_ERRORS_STORAGE_KEY } from './paneErrors';
export {
  chatDocument,
  chatPaneOfGroup,
  chatPaneTree,
  CHAT_LEFT_GROUP_ID,
  CHAT_RIGHT_GROUP_ID,
  CHAT_SPLIT_ROOT_ID,
  otherPane,
  type ChatPane,
  type ChatPaneLayoutState,
  type ChatPaneSelection,
  type ChatPaneTree,
} from './chatPaneLayout';
export {
  CHAT_PANE_STORAGE_KEY,
  enableChatPaneLayoutPersistence,
  useChatPaneLayoutStore,
  type ChatPaneLayoutStore,
} from './chatPaneLayoutStore';
export { runPaneSmokeCheck } from './paneSmoke';
export { detachedWindowAddress, readDetachedRoute } from './detachedRoute';
