import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { documentForRoute } from './documentRegistry';
import { createDefaultLayout } from './layoutSanitize';
import {
  enableWorkspacePersistence,
  loadWorkspaceLayout,
  resetWorkspaceStoreForTests,
  useWorkspaceStore,
  WORKSPACE_STORAGE_KEY,
} from './workspaceStore';

const host = vi.hoisted(() => ({ logToHost: vi.fn(async (_message: string, _level?: string) => undefined) }));
vi.mock('../../foundation/host/desktopCommands', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  logToHost: host.logToHost,
}));

const wallet = documentForRoute('/wallet')!;
const stored = () => window.localStorage.getItem(WORKSPACE_STORAGE_KEY);

beforeEach(() => {
  window.localStorage.clear();
  resetWorkspaceStoreForTests();
  host.logToHost.mockClear();
});

afterEach(() => {
  enableWorkspacePersistence(false);
  vi.restoreAllMocks();
});

describe('workspace store', () => {
  it('saves the plain layout and sends the log line on a change', () => {
    enableWorkspacePersistence(true);
    useWorkspaceStore.getState().openOrFocusDocument(wallet);
    const { layout } = useWorkspaceStore.getState();
    expect(JSON.parse(stored()!)).toEqual({
      root: layout.root,
      documents: layout.documents,
      activeGroupId: layout.activeGroupId,
      version: 1,
    });
    expect(host.logToHost).toHaveBeenCalledWith(`workspace_open_document:${layout.root.id}:doc:wallet`, 'DEBUG');
  });

  it('neither saves nor logs when nothing changes', () => {
    useWorkspaceStore.getState().openOrFocusDocument(wallet);
    enableWorkspacePersistence(true);
    host.logToHost.mockClear();
    const before = useWorkspaceStore.getState().layout;
    useWorkspaceStore.getState().openOrFocusDocument({ ...wallet });
    useWorkspaceStore.getState().updateDocumentTitle('doc:wallet', 'Wallet');
    expect(useWorkspaceStore.getState().layout).toBe(before);
    expect(stored()).toBeNull();
    expect(host.logToHost).not.toHaveBeenCalled();
  });

  it('saves nothing while persistence is off, yet still logs', () => {
    useWorkspaceStore.getState().openOrFocusDocument(wallet);
    useWorkspaceStore.getState().splitGroup(useWorkspaceStore.getState().layout.root.id, 'row');
    expect(stored()).toBeNull();
    expect(host.logToHost).toHaveBeenCalledTimes(1);
  });

  it('saves a change without a log line and sends none', () => {
    enableWorkspacePersistence(true);
    useWorkspaceStore.getState().splitGroup(useWorkspaceStore.getState().layout.root.id, 'column');
    expect(JSON.parse(stored()!).root).toMatchObject({ type: 'split', direction: 'column' });
    expect(host.logToHost).not.toHaveBeenCalled();
  });

  it('keeps working when storage refuses to write', () => {
    enableWorkspacePersistence(true);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => useWorkspaceStore.getState().openOrFocusDocument(wallet)).not.toThrow();
    expect(useWorkspaceStore.getState().layout.documents).toHaveProperty(['doc:wallet']);
  });

  it('does not let a failing host log reach the caller', () => {
    host.logToHost.mockImplementationOnce(() => Promise.reject(new Error('gone')));
    expect(() => useWorkspaceStore.getState().openOrFocusDocument(wallet)).not.toThrow();
  });
});

describe('loadWorkspaceLayout', () => {
  it('reads back what the store saved', () => {
    enableWorkspacePersistence(true);
    useWorkspaceStore.getState().openOrFocusDocument(wallet);
    expect(loadWorkspaceLayout()).toEqual(useWorkspaceStore.getState().layout);
  });

  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{not json'],
    ['a stored layout without groups', JSON.stringify({ root: { type: 'split', direction: 'row', children: [] } })],
  ])('gives the default layout for %s', (_name, text) => {
    if (text !== null) window.localStorage.setItem(WORKSPACE_STORAGE_KEY, text);
    const layout = loadWorkspaceLayout();
    expect(layout).toEqual({ ...createDefaultLayout(), root: layout.root, activeGroupId: layout.root.id });
    expect(layout.root).toMatchObject({ type: 'group', documentIds: [] });
  });
});
