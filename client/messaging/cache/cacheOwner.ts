// The chat data in the cache belongs to one user. The database records whose
// it is; when someone else signs in on this device, that user's windows,
// summaries, pagination and read state go before anything is read. Files in
// the attachment stores are the device's and stay.
import type { IDBPDatabase } from 'idb';
import { STORES, SUMMARY_KEY } from './cacheDatabase';

/** The record in "chats" that names the owner, beside the summary record. */
export const OWNER_KEY = 'cache_owner';

interface OwnerRecord {
  key: typeof OWNER_KEY;
  userId: string;
  updatedAt: number;
}

const USER_STORES = [STORES.chats, STORES.messages, STORES.syncState, STORES.readState];

async function adopt(db: IDBPDatabase, userId: string, now: number): Promise<void> {
  const tx = db.transaction(USER_STORES, 'readwrite');
  const owner = (await tx.objectStore(STORES.chats).get(OWNER_KEY)) as OwnerRecord | undefined;
  if (owner?.userId !== userId) {
    // A cache without an owner record may hold anyone's chats: it is cleared too.
    const record: OwnerRecord = { key: OWNER_KEY, userId, updatedAt: now };
    await Promise.all([
      tx.objectStore(STORES.messages).clear(),
      tx.objectStore(STORES.syncState).clear(),
      tx.objectStore(STORES.readState).clear(),
      tx.objectStore(STORES.chats).delete(SUMMARY_KEY),
      tx.objectStore(STORES.chats).put(record),
    ]);
  }
  await tx.done;
}

export interface OwnerGate {
  /**
   * Resolves once the cache holds only `userId`'s chats. The first claim of
   * a user on a connection checks the record (and clears another user's
   * data); later claims of the same user wait for that check only. A failed check
   * is tried again by the next claim.
   */
  claim(db: IDBPDatabase, userId: string, now: number): Promise<void>;
}

export function createOwnerGate(): OwnerGate {
  let current: { db: IDBPDatabase; userId: string; ready: Promise<void> } | null = null;
  return {
    claim(db, userId, now) {
      // A new connection may see a database another page deleted and made anew.
      if (current?.userId !== userId || current.db !== db) {
        const claim = { db, userId, ready: adopt(db, userId, now) };
        current = claim;
        claim.ready.catch(() => {
          if (current === claim) current = null;
        });
      }
      return current.ready;
    },
  };
}
