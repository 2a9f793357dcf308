import { apiClient, ServiceRefusal, type ApiEnvelope } from '../../foundation/http';
import type { CallActorUser } from '../callEvents';

/** The caller's names and picture, for a prompt whose event carried none. */
export async function fetchCaller(userId: string): Promise<CallActorUser> {
  const body = (await apiClient.get<ApiEnvelope<CallActorUser>>(`/auth/users/${encodeURIComponent(userId)}`)).data;
  if (!body || body.success === false || !body.data) throw new ServiceRefusal(body, 'Failed to load user');
  return body.data;
}
