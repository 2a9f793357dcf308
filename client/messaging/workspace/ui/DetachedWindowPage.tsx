// "/desktop/detached?route=…": one workspace document alone in a window of
// its own. It keeps the host told of its route and title, re-targets itself
// when a link opens another document, and sends its document back to the
// main window on request.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router-dom';
import { showInTitleBar } from '../../../foundation/chrome';
import { returnDetachedWindowToMain, syncDetachedWindow } from '../../../foundation/host';
import { useRuntime } from '../../../foundation/runtime';
import { DETACHED_PANE_PREFIX } from '../../../foundation/shell/paneContext';
import { readDetachedRoute } from '../detachedRoute';
import { documentForRoute } from '../documentRegistry';
import type { WorkspaceDocument } from '../workspaceTypes';
import { useDocumentTitle } from './documentTitle';
import { detachedPaneNavigation } from './detachedNavigation';
import { PaneDocument } from './PaneDocument';
import { ReturnToMainButton } from './ReturnToMainButton';

function Notice({ title, hint }: { title: string; hint?: string }) {
  return (
    <div role="status" className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center">
      <p className="font-medium text-gray-800 dark:text-gray-200">{title}</p>
      {hint ? <p className="max-w-md text-sm text-gray-500 dark:text-gray-400">{hint}</p> : null}
    </div>
  );
}

/** The document's title as the window shows it; a screen may rename it (a chat shows its chat's name). */
function useWindowTitle(document: WorkspaceDocument): [string, (title: string) => void] {
  const shownByDefault = useDocumentTitle(document);
  const [renamed, setRenamed] = useState<{ id: string; title: string } | null>(null);
  const title = renamed?.id === document.id ? renamed.title : shownByDefault;
  const setTitle = useCallback(
    (next: string) =>
      setRenamed((current) =>
        current?.id === document.id && current.title === next ? current : { id: document.id, title: next },
      ),
    [document.id],
  );
  return [title, setTitle];
}

function DetachedDocument({ document }: { document: WorkspaceDocument }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { isDesktop } = useRuntime();
  const [title, setTitle] = useWindowTitle(document);
  const navigation = useMemo(
    () =>
      detachedPaneNavigation(
        (to, replace) => void navigate(to, { replace }),
        (delta) => void navigate(delta),
      ),
    [navigate],
  );
  const shownTitle = title || t('workspace.detached.windowTitle');
  // The desktop host shows the route in the main window and closes this one; a browser has no
  // main window, so the page goes there itself.
  const onReturn = useCallback(
    async () => (isDesktop ? void (await returnDetachedWindowToMain(document.route)) : navigate(document.route)),
    [isDesktop, document.route, navigate],
  );
  const returnButton = <ReturnToMainButton route={document.route} onReturn={onReturn} />;

  useEffect(() => {
    syncDetachedWindow(document.route, title).catch((error: unknown) =>
      console.error('Failed to sync detached workspace window', error),
    );
  }, [document.route, title]);

  useEffect(
    () =>
      isDesktop
        ? showInTitleBar({
            title: shownTitle,
            actions: <ReturnToMainButton route={document.route} onReturn={onReturn} />,
          })
        : undefined,
    [isDesktop, shownTitle, document.route, onReturn],
  );

  return (
    <div className="flex h-full min-h-0 flex-col">
      {isDesktop ? null : (
        <header className="flex items-center justify-between gap-3 border-b border-gray-200 px-3 py-2 dark:border-gray-800">
          <h1 className="truncate text-sm font-semibold">{shownTitle}</h1>
          {returnButton}
        </header>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto">
        <PaneDocument
          key={document.id}
          document={document}
          groupId={`${DETACHED_PANE_PREFIX}${document.id}`}
          isActive
          navigation={navigation}
          setTitle={setTitle}
        />
      </div>
    </div>
  );
}

export function DetachedWindowPage() {
  const { t } = useTranslation();
  const { search } = useLocation();
  const route = readDetachedRoute(search);
  const document = useMemo(() => (route ? documentForRoute(route) : null), [route]);
  let content;
  if (!route) {
    content = <Notice title={t('workspace.detached.missingRoute')} hint={t('workspace.detached.missingRouteHint')} />;
  } else if (!document) {
    content = <Notice title={t('workspace.detached.cannotRender')} />;
  } else {
    content = <DetachedDocument document={document} />;
  }
  return (
    <div className="flex h-[calc(100vh-var(--title-bar-height,0px))] min-h-0 flex-col bg-white text-gray-900 dark:bg-gray-950 dark:text-gray-100">
      {content}
    </div>
  );
}
