// Service wrappers of the chat list, the user directory, and the group and
// channel directories. Ids go into paths URL-encoded.
import { apiClient, type ApiEnvelope } from '../../foundation/http';
import type { Chat, ChatMember, UserSummary } from '../types';

const seg = encodeURIComponent;

/** An answer the service marked as failed (`success` false); carries the body's text when there is one. */
export class UnsuccessfulAnswer extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'UnsuccessfulAnswer';
  }
}

function payload<T>(body: ApiEnvelope<T> | undefined, failure: string): T {
  if (!body || body.success === false) throw new UnsuccessfulAnswer(body?.error || body?.message || failure);
  return body.data;
}

export interface CreateChatFields {
  type: string;
  name?: string;
  description?: string;
  memberIds?: string[];
}

export async function fetchChats(): Promise<ApiEnvelope<Chat[]>> {
  const response = await apiClient.get<ApiEnvelope<Chat[]>>('/chats');
  return response.data;
}

export async function fetchChat(chatId: string): Promise<Chat> {
  return payload((await apiClient.get<ApiEnvelope<Chat>>(`/chats/${seg(chatId)}`)).data, 'Failed to load chat');
}

export async function fetchUsers(search = '', limit = 100, offset = 0): Promise<ApiEnvelope<UserSummary[]>> {
  const response = await apiClient.get<ApiEnvelope<UserSummary[]>>('/auth/users', {
    params: { search, limit, offset },
  });
  return response.data;
}

export async function fetchUser(userId: string): Promise<UserSummary> {
  return payload(
    (await apiClient.get<ApiEnvelope<UserSummary>>(`/auth/users/${seg(userId)}`)).data,
    'Failed to load user',
  );
}

export async function createChatOnService(fields: CreateChatFields): Promise<Chat> {
  return payload((await apiClient.post<ApiEnvelope<Chat>>('/chats', fields)).data, 'Failed to create chat');
}

export async function deleteChatOnService(chatId: string): Promise<void> {
  payload((await apiClient.delete<ApiEnvelope<unknown>>(`/chats/${seg(chatId)}`)).data, 'Failed to delete chat');
}

export async function directChatWith(userId: string): Promise<Chat> {
  return payload(
    (await apiClient.post<ApiEnvelope<Chat>>(`/direct-chat/${seg(userId)}`, {})).data,
    'Failed to create direct chat',
  );
}

export async function assistantChat(): Promise<Chat> {
  return payload(
    (await apiClient.post<ApiEnvelope<Chat>>('/assistant-chat', {})).data,
    'Failed to open assistant chat',
  );
}

export async function addChatMember(chatId: string, userId: string): Promise<ChatMember> {
  return payload(
    (await apiClient.post<ApiEnvelope<ChatMember>>(`/chats/${seg(chatId)}/members`, { userId })).data,
    'Failed to add member',
  );
}

export async function removeChatMember(chatId: string, userId: string): Promise<void> {
  payload(
    (await apiClient.delete<ApiEnvelope<unknown>>(`/chats/${seg(chatId)}/members/${seg(userId)}`)).data,
    'Failed to remove member',
  );
}

// Group and channel directories.

export type GroupPrivacy = 'all' | 'public' | 'private';

export interface DirectoryGroup {
  id: string;
  name: string;
  description?: string | null;
  avatar?: string | null;
  isPrivate: boolean;
  members: number;
  isMember: boolean;
  roles?: { admin?: string[]; [role: string]: string[] | undefined };
}

export interface DirectoryChannel {
  id: string;
  name: string;
  description?: string | null;
  avatar?: string | null;
  members: number;
  isMember: boolean;
}

export interface CreateGroupFields {
  name: string;
  description?: string;
  avatar?: string;
  isPrivate: boolean;
}

export interface CreateChannelFields {
  name: string;
  description?: string;
  avatar?: string;
}

export const DEFAULT_GROUP_AVATAR = '👥';
export const DEFAULT_CHANNEL_AVATAR = '📢';

export async function listGroups(privacy: GroupPrivacy = 'all'): Promise<DirectoryGroup[]> {
  const data = payload(
    (await apiClient.get<ApiEnvelope<{ groups?: DirectoryGroup[] }>>('/groups', { params: { privacy } })).data,
    'Failed to load groups',
  );
  return data?.groups ?? [];
}

export async function fetchGroup(id: string): Promise<DirectoryGroup> {
  return payload(
    (await apiClient.get<ApiEnvelope<DirectoryGroup>>(`/groups/${seg(id)}`)).data,
    'Failed to load groups',
  );
}

export async function fetchGroupMembers(id: string): Promise<ChatMember[]> {
  return payload(
    (await apiClient.get<ApiEnvelope<ChatMember[]>>(`/groups/${seg(id)}/members`)).data,
    'Failed to load groups',
  );
}

/** The body of a new group: trimmed name, trimmed description left out when empty, "👥" by default. */
export function groupCreationBody(fields: CreateGroupFields): CreateGroupFields {
  const description = fields.description?.trim();
  return {
    name: fields.name.trim(),
    ...(description ? { description } : {}),
    avatar: fields.avatar || DEFAULT_GROUP_AVATAR,
    isPrivate: fields.isPrivate,
  };
}

export async function createGroup(fields: CreateGroupFields): Promise<DirectoryGroup> {
  return payload(
    (await apiClient.post<ApiEnvelope<DirectoryGroup>>('/groups', groupCreationBody(fields))).data,
    'Failed to create group',
  );
}

export async function joinGroup(id: string): Promise<void> {
  payload((await apiClient.post<ApiEnvelope<unknown>>(`/groups/${seg(id)}/join`, {})).data, 'Failed to join group');
}

export async function leaveGroup(id: string): Promise<void> {
  payload((await apiClient.post<ApiEnvelope<unknown>>(`/groups/${seg(id)}/leave`, {})).data, 'Failed to leave group');
}

export async function listChannels(): Promise<DirectoryChannel[]> {
  const data = payload(
    (await apiClient.get<ApiEnvelope<{ channels?: DirectoryChannel[] }>>('/channels')).data,
    'Failed to load channels',
  );
  return data?.channels ?? [];
}

export async function fetchChannel(id: string): Promise<DirectoryChannel> {
  return payload(
    (await apiClient.get<ApiEnvelope<DirectoryChannel>>(`/channels/${seg(id)}`)).data,
    'Failed to load channels',
  );
}

export async function fetchChannelMembers(id: string): Promise<ChatMember[]> {
  return payload(
    (await apiClient.get<ApiEnvelope<ChatMember[]>>(`/channels/${seg(id)}/members`)).data,
    'Failed to load channels',
  );
}

/** The body of a new channel: description left out when empty, "📢" by default. */
export function channelCreationBody(fields: CreateChannelFields): CreateChannelFields {
  const description = fields.description?.trim();
  return {
    name: fields.name.trim(),
    ...(description ? { description } : {}),
    avatar: fields.avatar || DEFAULT_CHANNEL_AVATAR,
  };
}

export async function createChannel(fields: CreateChannelFields): Promise<DirectoryChannel> {
  return payload(
    (await apiClient.post<ApiEnvelope<DirectoryChannel>>('/channels', channelCreationBody(fields))).data,
    'Failed to create channel',
  );
}

export async function subscribeChannel(id: string): Promise<void> {
  payload((await apiClient.post<ApiEnvelope<unknown>>(`/channels/${seg(id)}/join`, {})).data, 'Failed to subscribe');
}

export async function unsubscribeChannel(id: string): Promise<void> {
  payload((await apiClient.post<ApiEnvelope<unknown>>(`/channels/${seg(id)}/leave`, {})).data, 'Failed to unsubscribe');
}
