// File metadata and bytes of peer transfers and the internal storage. They
// belong to the device, not to a signed-in user, and are not counted by the
// diagnostics. Every failure gives nothing or an empty list.
import type { IDBPDatabase } from 'idb';
import { STORES } from './cacheDatabase';
import type { AttachmentMeta, LocalChatCache } from './cacheTypes';

export type AttachmentOperations = Pick<
  LocalChatCache,
  | 'saveAttachmentMeta'
  | 'getAttachmentMeta'
  | 'updateAttachmentMeta'
  | 'findAttachmentByPublicFileId'
  | 'listAttachments'
  | 'listPublicSeedRecords'
  | 'saveAttachmentBlob'
  | 'getAttachmentBlob'
  | 'deleteAttachment'
>;

interface BlobRecord {
  transferId: string;
  blob: Blob;
  savedAt: number;
}

/** Public, with a public file id, fully transferred: a file this device can seed. */
export function isPublicSeedRecord(meta: AttachmentMeta): boolean {
  return (
    meta.isPublic === true &&
    typeof meta.publicFileId === 'string' &&
    meta.publicFileId !== '' &&
    meta.transferState === 'done'
  );
}

export function createAttachmentOperations(deps: {
  available(): boolean;
  database(): Promise<IDBPDatabase>;
  now(): number;
}): AttachmentOperations {
  async function quietly<T>(empty: T, run: (db: IDBPDatabase) => Promise<T>): Promise<T> {
    if (!deps.available()) return empty;
    try {
      return await run(await deps.database());
    } catch {
      return empty;
    }
  }

  const allMeta = (db: IDBPDatabase) => db.getAll(STORES.attachmentMeta) as Promise<AttachmentMeta[]>;

  return {
    saveAttachmentMeta: (meta) =>
      quietly(undefined, async (db) => {
        await db.put(STORES.attachmentMeta, meta);
      }),

    getAttachmentMeta: (transferId) =>
      quietly(null, async (db) => ((await db.get(STORES.attachmentMeta, transferId)) as AttachmentMeta) ?? null),

    updateAttachmentMeta: (transferId, fields) =>
      quietly(null, async (db) => {
        const tx = db.transaction(STORES.attachmentMeta, 'readwrite');
        const found = (await tx.store.get(transferId)) as AttachmentMeta | undefined;
        if (!found) return null;
        const updated: AttachmentMeta = { ...found, ...fields, transferId, updatedAt: deps.now() };
        await tx.store.put(updated);
        await tx.done;
        return updated;
      }),

    findAttachmentByPublicFileId: (publicFileId) =>
      quietly(null, async (db) => {
        const tx = db.transaction(STORES.attachmentMeta, 'readonly');
        // Databases made before the index existed are searched record by record.
        if (tx.store.indexNames.contains('publicFileId')) {
          return ((await tx.store.index('publicFileId').get(publicFileId)) as AttachmentMeta) ?? null;
        }
        const all = (await tx.store.getAll()) as AttachmentMeta[];
        return all.find((meta) => meta.publicFileId === publicFileId) ?? null;
      }),

    listAttachments: () =>
      quietly([], async (db) => (await allMeta(db)).sort((a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0))),

    listPublicSeedRecords: () => quietly([], async (db) => (await allMeta(db)).filter(isPublicSeedRecord)),

    saveAttachmentBlob: (transferId, blob) =>
      quietly(undefined, async (db) => {
        const record: BlobRecord = { transferId, blob, savedAt: deps.now() };
        await db.put(STORES.attachmentBlobs, record);
      }),

    getAttachmentBlob: (transferId) =>
      quietly(null, async (db) => ((await db.get(STORES.attachmentBlobs, transferId)) as BlobRecord)?.blob ?? null),

    deleteAttachment: (transferId) =>
      quietly(undefined, async (db) => {
        const tx = db.transaction([STORES.attachmentMeta, STORES.attachmentBlobs], 'readwrite');
        await Promise.all([
          tx.objectStore(STORES.attachmentMeta).delete(transferId),
          tx.objectStore(STORES.attachmentBlobs).delete(transferId),
          tx.done,
        ]);
      }),
  };
}
