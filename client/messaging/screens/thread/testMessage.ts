// A message of chat "c1" for the thread's tests, written at the given minute.
import type { Message } from '../../types';

export function testMessage(id: string, fields: Partial<Message> = {}, minute = 0): Message {
  const at = new Date(Date.UTC(2026, 0, 1, 0, minute));
  return { id, chatId: 'c1', userId: 'bob', content: id, createdAt: at, updatedAt: at, ...fields };
}
