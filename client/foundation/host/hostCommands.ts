// Every command the desktop host answers, with its arguments and result.
// Names and argument keys are the host's own; a typo here breaks the build.
export interface StoreLookup {
  exists: boolean;
  value: unknown;
}

export interface HostCommandMap {
  request_notification_permission_early: { args: Record<string, never>; result: null };
  set_tray_unread_indicator: { args: { hasUnread: boolean }; result: null };
  desktop_log_event: { args: { message: string; level?: string }; result: null };
  desktop_log_file_path: { args: Record<string, never>; result: string };
  desktop_is_pane_smoke_triggered: { args: Record<string, never>; result: boolean };
  desktop_clear_pane_smoke_trigger: { args: Record<string, never>; result: null };
  desktop_window_minimize: { args: Record<string, never>; result: null };
  desktop_window_toggle_maximize: { args: Record<string, never>; result: boolean };
  desktop_window_is_maximized: { args: Record<string, never>; result: boolean };
  desktop_window_close: { args: Record<string, never>; result: null };
  desktop_workspace_open_detached_window: {
    args: { documentId: string; route: string; title: string };
    result: string;
  };
  desktop_workspace_sync_detached_window: { args: { route: string; title: string }; result: null };
  desktop_workspace_return_to_main: { args: { route: string }; result: null };
  desktop_save_bytes_to_downloads: { args: { fileName: string; bytes: number[] }; result: string };
  desktop_save_bytes_with_dialog: { args: { fileName: string; bytes: number[] }; result: string | null };
  desktop_open_external: { args: { url: string }; result: null };
  desktop_open_bytes_with_default: { args: { fileName: string; bytes: number[] }; result: string };

  'plugin:window|start_dragging': { args: Record<string, never>; result: null };
  'plugin:app|version': { args: Record<string, never>; result: string };
  'plugin:app|name': { args: Record<string, never>; result: string };
  'plugin:store|load': { args: { path: string; autoSave?: boolean }; result: null };
  'plugin:store|get': { args: { path: string; key: string }; result: StoreLookup };
  'plugin:store|set': { args: { path: string; key: string; value: unknown }; result: null };
  'plugin:store|delete': { args: { path: string; key: string }; result: boolean };
  'plugin:store|clear': { args: { path: string }; result: null };
  'plugin:store|save': { args: { path: string }; result: null };
  'plugin:notification|is_permission_granted': { args: Record<string, never>; result: boolean };
  'plugin:notification|request_permission': {
    args: Record<string, never>;
    result: 'granted' | 'denied' | 'default';
  };
  'plugin:notification|notify': { args: { title: string; body?: string }; result: null };
}

export type HostCommand = keyof HostCommandMap;
export type HostArgs<C extends HostCommand> = HostCommandMap[C]['args'];
export type HostResult<C extends HostCommand> = HostCommandMap[C]['result'];

/** Commands whose arguments may be left out entirely. */
export type NoArgsCommand = {
  [C in HostCommand]: Record<string, never> extends HostArgs<C> ? C : never;
}[HostCommand];
