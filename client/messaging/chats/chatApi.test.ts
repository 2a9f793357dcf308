import { beforeEach, describe, expect, it, vi } from 'vitest';
import { channelCreationBody, groupCreationBody, listGroups, removeChatMember } from './chatApi';

const http = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), delete: vi.fn() }));
vi.mock('../../foundation/http', async (importOriginal) => ({ ...(await importOriginal<object>()), apiClient: http }));

beforeEach(() => vi.clearAllMocks());

describe('directory creation bodies', () => {
  it.each([
    [
      'trims and leaves out an empty description',
      { name: '  Team ', description: '   ', isPrivate: true },
      { name: 'Team', avatar: '👥', isPrivate: true },
    ],
    [
      'keeps a given emoji and description',
      { name: 'T', description: ' about ', avatar: '🎸', isPrivate: false },
      { name: 'T', description: 'about', avatar: '🎸', isPrivate: false },
    ],
  ])('group: %s', (_name, fields, body) => {
    expect(groupCreationBody(fields)).toEqual(body);
  });

  it('channel: defaults to 📢', () => {
    expect(channelCreationBody({ name: 'News', description: '' })).toEqual({ name: 'News', avatar: '📢' });
  });
});

describe('service wrappers', () => {
  it('lists groups with the privacy filter and reads the groups field', async () => {
    http.get.mockResolvedValueOnce({ data: { success: true, data: { groups: [{ id: 'g1' }] } } });
    expect(await listGroups('private')).toEqual([{ id: 'g1' }]);
    expect(http.get).toHaveBeenCalledWith('/groups', { params: { privacy: 'private' } });
  });

  it("fails an unsuccessful answer with the service's error", async () => {
    http.get.mockResolvedValueOnce({ data: { success: false, error: 'no access' } });
    await expect(listGroups()).rejects.toThrow('no access');
  });

  it('encodes ids in paths', async () => {
    http.delete.mockResolvedValueOnce({ data: { success: true, data: null } });
    await removeChatMember('c/1', '../u2');
    expect(http.delete).toHaveBeenCalledWith('/chats/c%2F1/members/..%2Fu2');
  });
});
