// The pane's own buttons, in their fixed order.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Columns2, ExternalLink, Maximize2, Minimize2, Rows2, X } from 'lucide-react';

export interface PaneButtonsProps {
  maximized: boolean;
  canPopOut: boolean;
  canClosePane: boolean;
  onToggleMaximize: () => void;
  onPopOut: () => void;
  onSplitRight: () => void;
  onSplitDown: () => void;
  onClosePane: () => void;
}

function PaneButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className="rounded p-1 text-gray-500 hover:bg-gray-200 hover:text-gray-800 dark:text-gray-400 dark:hover:bg-gray-700 dark:hover:text-gray-100"
    >
      {children}
    </button>
  );
}

export function PaneButtons(props: PaneButtonsProps) {
  const { t } = useTranslation();
  const icon = 'h-3.5 w-3.5';
  return (
    <div className="flex shrink-0 items-center gap-0.5 px-1">
      <PaneButton
        label={props.maximized ? t('workspace.restorePanes') : t('workspace.maximizePane')}
        onClick={props.onToggleMaximize}
      >
        {props.maximized ? <Minimize2 aria-hidden className={icon} /> : <Maximize2 aria-hidden className={icon} />}
      </PaneButton>
      {props.canPopOut ? (
        <PaneButton label={t('workspace.popOut')} onClick={props.onPopOut}>
          <ExternalLink aria-hidden className={icon} />
        </PaneButton>
      ) : null}
      <PaneButton label={t('workspace.splitRight')} onClick={props.onSplitRight}>
        <Columns2 aria-hidden className={icon} />
      </PaneButton>
      <PaneButton label={t('workspace.splitDown')} onClick={props.onSplitDown}>
        <Rows2 aria-hidden className={icon} />
      </PaneButton>
      {props.canClosePane ? (
        <PaneButton label={t('workspace.closePane')} onClick={props.onClosePane}>
          <X aria-hidden className={icon} />
        </PaneButton>
      ) : null}
    </div>
  );
}
