// A pane's tabs: icon and title, a close button, keyboard activation, a
// press that may become a drag, and the "+" list of tabs the strip cannot
// show whole.
import { memo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, X } from 'lucide-react';
import clsx from 'clsx';
import type { WorkspaceDocument } from '../workspaceTypes';
import { documentIcon } from './documentIcons';
import { useDocumentTitle } from './documentTitle';
import { useTabOverflow } from './useTabOverflow';

export interface TabStripProps {
  groupId: string;
  documents: readonly WorkspaceDocument[];
  activeDocumentId: string | null;
  /** Whether close buttons show (more than one document open in the panes shown). */
  canClose: boolean;
  onActivate: (documentId: string) => void;
  onClose: (documentId: string) => void;
  onPressTab: (event: PointerEvent, document: WorkspaceDocument, title: string) => void;
}

interface TabProps {
  document: WorkspaceDocument;
  active: boolean;
  canClose: boolean;
  onActivate: (documentId: string) => void;
  onClose: (documentId: string) => void;
  onPressTab: TabStripProps['onPressTab'];
}

const Tab = memo(function Tab({ document, active, canClose, onActivate, onClose, onPressTab }: TabProps) {
  const { t } = useTranslation();
  const title = useDocumentTitle(document);
  const Icon = documentIcon(document.iconKey);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onActivate(document.id);
    }
  };
  return (
    <div
      role="tab"
      tabIndex={0}
      aria-selected={active}
      data-document-id={document.id}
      title={title}
      onKeyDown={onKeyDown}
      onPointerDown={(event) => onPressTab(event, document, title)}
      className={clsx(
        'group flex h-8 max-w-[12rem] shrink-0 cursor-default select-none items-center gap-1.5 rounded-t-md border-b-2 px-2 text-xs',
        active
          ? 'border-indigo-500 bg-white text-gray-900 dark:bg-gray-950 dark:text-gray-100'
          : 'border-transparent text-gray-600 hover:bg-gray-100 dark:text-gray-400 dark:hover:bg-gray-800',
      )}
    >
      <Icon aria-hidden className="h-3.5 w-3.5 shrink-0" />
      <span className="truncate">{title}</span>
      {canClose && document.closable ? (
        <button
          type="button"
          aria-label={t('workspace.closeTab', { title })}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={() => onClose(document.id)}
          className="rounded p-0.5 text-gray-400 hover:bg-gray-200 hover:text-gray-700 dark:hover:bg-gray-700 dark:hover:text-gray-200"
        >
          <X aria-hidden className="h-3 w-3" />
        </button>
      ) : null}
    </div>
  );
});

function OverflowEntry({ document, onChoose }: { document: WorkspaceDocument; onChoose: (id: string) => void }) {
  const title = useDocumentTitle(document);
  return (
    <li>
      <button
        type="button"
        role="menuitem"
        onClick={() => onChoose(document.id)}
        className="block w-full truncate px-3 py-1.5 text-left text-xs hover:bg-gray-100 dark:hover:bg-gray-800"
      >
        {title}
      </button>
    </li>
  );
}

function OverflowMenu({
  hidden,
  onChoose,
}: {
  hidden: readonly WorkspaceDocument[];
  onChoose: (documentId: string) => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const label = t('workspace.moreTabs', { count: hidden.length });
  return (
    <div className="relative shrink-0">
      <button
        type="button"
        title={label}
        aria-label={label}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        className="flex h-7 items-center gap-0.5 rounded px-1.5 text-xs text-gray-600 hover:bg-gray-200 dark:text-gray-300 dark:hover:bg-gray-700"
      >
        <Plus aria-hidden className="h-3 w-3" />
        {hidden.length}
      </button>
      {open ? (
        <ul
          role="menu"
          className="absolute right-0 top-full z-30 mt-1 max-h-64 w-56 overflow-y-auto rounded-md border border-gray-200 bg-white py-1 shadow-lg dark:border-gray-700 dark:bg-gray-900"
        >
          {hidden.map((document) => (
            <OverflowEntry
              key={document.id}
              document={document}
              onChoose={(id) => {
                setOpen(false);
                onChoose(id);
              }}
            />
          ))}
        </ul>
      ) : null}
    </div>
  );
}

export function TabStrip({
  groupId,
  documents,
  activeDocumentId,
  canClose,
  onActivate,
  onClose,
  onPressTab,
}: TabStripProps) {
  const { t } = useTranslation();
  const stripRef = useRef<HTMLDivElement>(null);
  const hiddenIds = useTabOverflow(
    stripRef,
    documents.map((document) => document.id),
  );
  const hidden = documents.filter((document) => hiddenIds.includes(document.id));

  const chooseHidden = (documentId: string) => {
    onActivate(documentId);
    stripRef.current
      ?.querySelector<HTMLElement>(`[data-document-id="${CSS.escape(documentId)}"]`)
      ?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  };

  return (
    <div className="flex min-w-0 flex-1 items-end gap-1">
      <div
        ref={stripRef}
        role="tablist"
        aria-label={groupId}
        className="flex min-w-0 flex-1 items-end gap-0.5 overflow-hidden"
      >
        {documents.length === 0 ? (
          <span className="px-2 py-1.5 text-xs text-gray-500 dark:text-gray-400">{t('workspace.noDocuments')}</span>
        ) : (
          documents.map((document) => (
            <Tab
              key={document.id}
              document={document}
              active={document.id === activeDocumentId}
              canClose={canClose}
              onActivate={onActivate}
              onClose={onClose}
              onPressTab={onPressTab}
            />
          ))
        )}
      </div>
      {hidden.length > 0 ? <OverflowMenu hidden={hidden} onChoose={chooseHidden} /> : null}
    </div>
  );
}
