// A tab shows its document's title; a title the registry gave (still the
// English default for its route) is shown in the interface language instead.
import { useTranslation } from 'react-i18next';
import { documentForRoute } from '../documentRegistry';
import type { WorkspaceDocument } from '../workspaceTypes';

/** The route parameter a registry title ends with ("Product 42" → "42"), or "". */
function titleParam(document: WorkspaceDocument): string {
  const value = Object.values(document.params ?? {})[0];
  return value === null || value === undefined ? '' : String(value);
}

/** The translation key of a registry title: the kind with "." and "-" as "_". */
export function registryTitleKey(document: WorkspaceDocument): string | null {
  if (documentForRoute(document.route)?.title !== document.title) return null;
  const kind = document.kind.replace(/[.-]/g, '_');
  return kind === 'products_edit' && titleParam(document) === '' ? 'products_edit_default' : kind;
}

export function useDocumentTitle(document: WorkspaceDocument): string {
  const { t } = useTranslation();
  const key = registryTitleKey(document);
  return key ? t(`workspace.kinds.${key}`, { id: titleParam(document) }) : document.title;
}
