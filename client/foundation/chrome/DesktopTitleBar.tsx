import { useCallback, useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import clsx from 'clsx';
import { useTranslation } from 'react-i18next';
import { Copy, MessageCircle, Minus, Square, X } from 'lucide-react';
import { invokeHost } from '../host/hostBridge';
import type { HostCommand, NoArgsCommand } from '../host/hostCommands';

const APP_NAME = 'Zelta Messenger';

export interface DesktopTitleBarProps {
  /** Shown after the app name; the bar reads just the app name without it. */
  title?: string;
  /** The caller's extra buttons, left of the connection badge. */
  actions?: ReactNode;
  /** Usually a `DesktopConnectionStatus`. */
  connectionBadge?: ReactNode;
  className?: string;
}

type WindowCommand = Extract<
  NoArgsCommand,
  | 'plugin:window|start_dragging'
  | 'desktop_window_minimize'
  | 'desktop_window_toggle_maximize'
  | 'desktop_window_is_maximized'
  | 'desktop_window_close'
>;

function logFailure(command: HostCommand, error: unknown): void {
  console.error(`DesktopTitleBar command failed: ${command}`, error);
}

/** Runs a window command; a failure is logged and answers undefined. */
async function windowCommand(command: WindowCommand): Promise<unknown> {
  try {
    return await invokeHost(command);
  } catch (error) {
    logFailure(command, error);
    return undefined;
  }
}

/**
 * The title bar of the undecorated desktop windows. Qt WebEngine knows no CSS
 * drag regions, so a primary-button press on the left part asks the host to
 * start moving the window.
 */
export function DesktopTitleBar({ title, actions, connectionBadge, className }: DesktopTitleBarProps) {
  const { t } = useTranslation();
  const [maximized, setMaximized] = useState(false);
  const caption = title ? `${APP_NAME} - ${title}` : APP_NAME;

  useEffect(() => {
    let active = true;
    const refresh = () => {
      void windowCommand('desktop_window_is_maximized').then((answer) => {
        if (active && typeof answer === 'boolean') setMaximized(answer);
      });
    };
    refresh();
    // The window manager can maximise or restore the window without us.
    window.addEventListener('resize', refresh);
    return () => {
      active = false;
      window.removeEventListener('resize', refresh);
    };
  }, []);

  const startDragging = useCallback((event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    void windowCommand('plugin:window|start_dragging');
  }, []);

  const toggleMaximize = useCallback(() => {
    void windowCommand('desktop_window_toggle_maximize').then((answer) => {
      if (typeof answer === 'boolean') setMaximized(answer);
    });
  }, []);

  return (
    <header
      className={clsx(
        'flex h-9 shrink-0 select-none items-stretch border-b border-gray-200 bg-white text-gray-800',
        'dark:border-gray-800 dark:bg-gray-900 dark:text-gray-100',
        className,
      )}
    >
      <div
        data-testid="title-bar-drag-region"
        className="flex min-w-0 flex-1 items-center gap-2 px-3"
        title={caption}
        onMouseDown={startDragging}
      >
        <MessageCircle aria-hidden className="h-4 w-4 shrink-0 text-blue-600" />
        <span className="truncate text-xs font-medium">{caption}</span>
      </div>
      <div className="flex items-center gap-1 pr-1">
        {actions}
        {connectionBadge}
      </div>
      <div className="flex items-stretch">
        <TitleBarButton
          label={t('common.windowMinimize', 'Minimize')}
          onClick={() => void windowCommand('desktop_window_minimize')}
        >
          <Minus className="h-4 w-4" />
        </TitleBarButton>
        <TitleBarButton
          label={maximized ? t('common.windowRestore', 'Restore') : t('common.windowMaximize', 'Maximize')}
          onClick={toggleMaximize}
        >
          {maximized ? (
            <Copy data-testid="restore-icon" className="h-3.5 w-3.5" />
          ) : (
            <Square data-testid="maximize-icon" className="h-3.5 w-3.5" />
          )}
        </TitleBarButton>
        <TitleBarButton
          label={t('common.windowClose', 'Close')}
          danger
          onClick={() => void windowCommand('desktop_window_close')}
        >
          <X className="h-4 w-4" />
        </TitleBarButton>
      </div>
    </header>
  );
}

interface TitleBarButtonProps {
  label: string;
  danger?: boolean;
  onClick: () => void;
  children: ReactNode;
}

function TitleBarButton({ label, danger = false, onClick, children }: TitleBarButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={clsx(
        'flex w-11 items-center justify-center transition-colors focus:outline-none focus-visible:bg-gray-200',
        danger ? 'hover:bg-red-600 hover:text-white' : 'hover:bg-gray-200 dark:hover:bg-gray-700',
      )}
    >
      {children}
    </button>
  );
}
