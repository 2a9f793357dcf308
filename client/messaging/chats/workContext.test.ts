import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useMessageStore } from '../messages/messageStore';
import type { Chat } from '../types';
import {
  bootstrapWorkContext,
  parseWorkDeepLink,
  withoutWorkLinkKeys,
  workContextMessage,
  type ContractWorkContext,
  type JobWorkContext,
} from './workContext';

const api = vi.hoisted(() => ({ fetchHistoryPage: vi.fn() }));
vi.mock('../messages/messageApi', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  fetchHistoryPage: api.fetchHistoryPage,
}));

const job =
  'chatId=c1&workKind=job&jobId=j7&title=%20Logo%20&mode=remote&status=open&budgetLabel=100%20Credits&perspective=candidate';
const contract =
  'chatId=c1&workKind=contract&contractId=k9&title=Site&mode=fixed&status=active&perspective=contractor&budgetTotal=250.5&fundedAmount=abc';

describe('parseWorkDeepLink', () => {
  it('reads a job link with trimmed values and the default source', () => {
    expect(parseWorkDeepLink(new URLSearchParams(job))).toEqual({
      chatId: 'c1',
      context: {
        kind: 'job',
        jobId: 'j7',
        title: 'Logo',
        mode: 'remote',
        status: 'open',
        budgetLabel: '100 Credits',
        perspective: 'candidate',
        source: 'notification',
      },
    });
  });

  it('reads contract amounts, anything not finite as 0', () => {
    expect(parseWorkDeepLink(new URLSearchParams(contract))?.context).toMatchObject({
      budgetTotal: 250.5,
      fundedAmount: 0,
      releasedAmount: 0,
      perspective: 'contractor',
    });
  });

  it.each([
    ['a job seen by a contractor', job.replace('perspective=candidate', 'perspective=contractor')],
    ['a contract seen by a candidate', contract.replace('perspective=contractor', 'perspective=candidate')],
    ['a job without a budget label', job.replace('&budgetLabel=100%20Credits', '')],
    ['a blank title', job.replace('title=%20Logo%20', 'title=%20%20')],
    ['an unknown kind', job.replace('workKind=job', 'workKind=gig')],
    ['no chat id', job.replace('chatId=c1&', '')],
  ])('ignores %s', (_name, query) => {
    expect(parseWorkDeepLink(new URLSearchParams(query))).toBeNull();
  });

  it('removes exactly the link keys from the query', () => {
    expect(withoutWorkLinkKeys(new URLSearchParams(`${contract}&tab=x`)).toString()).toBe('tab=x');
  });
});

describe('workContextMessage', () => {
  it('writes the job lines', () => {
    const context: JobWorkContext = {
      kind: 'job',
      jobId: 'j7',
      title: 'Logo',
      mode: 'remote',
      status: 'open',
      budgetLabel: '100',
      perspective: 'candidate',
      source: 'notification',
      applicationStatus: 'sent',
    };
    expect(workContextMessage(context, 'Ann').split('\n')).toEqual([
      '[job:j7] Job: Logo',
      'Mode: remote',
      'Budget: 100',
      'Status: open',
      'Counterpart: Ann',
      'Application status: sent',
      'This chat was opened from the job workflow to discuss scope, application details, delivery expectations, and internal wallet-based compensation inside ZELTA.',
    ]);
  });

  it('writes contract amounts in Credits', () => {
    const context: ContractWorkContext = {
      kind: 'contract',
      contractId: 'k9',
      title: 'Site',
      mode: 'fixed',
      status: 'active',
      perspective: 'employer',
      budgetTotal: 1500,
      fundedAmount: 250.5,
      releasedAmount: 0,
      source: 'x',
    };
    const lines = workContextMessage(context, 'Bob', 'en-US').split('\n');
    expect(lines.slice(0, 7)).toEqual([
      '[contract:k9] Contract: Site',
      'Mode: fixed',
      'Status: active',
      'Budget: 1,500 Credits',
      'Funded: 250.5 Credits',
      'Released: 0 Credits',
      'Counterpart: Bob',
    ]);
  });
});

describe('bootstrapWorkContext', () => {
  const context: JobWorkContext = {
    kind: 'job',
    jobId: 'j7',
    title: 'Logo',
    mode: 'remote',
    status: 'open',
    budgetLabel: '100',
    perspective: 'employer',
    source: 'notification',
  };
  const chat: Chat = {
    id: 'c1',
    type: 'direct',
    creatorId: 'me',
    createdAt: '',
    updatedAt: '',
    members: [],
    unreadCount: 0,
  };
  let send: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    localStorage.clear();
    useMessageStore.getState().reset();
    api.fetchHistoryPage.mockReset();
    send = vi.fn(async () => ({}));
    useMessageStore.setState({ sendMessage: send as never });
  });

  it('sends the context message once and then respects the guard', async () => {
    api.fetchHistoryPage.mockResolvedValue({ success: true, data: [] });
    expect(await bootstrapWorkContext(chat, context, 'Ann')).toBe('sent');
    expect(send).toHaveBeenCalledWith('c1', expect.stringContaining('[job:j7] Job: Logo'), null, 'work_job_context', {
      workContext: { ...context, counterpartName: 'Ann' },
    });
    expect(localStorage.getItem('work-chat-bootstrap:c1:job:j7')).toBe('1');
    expect(await bootstrapWorkContext(chat, context, 'Ann')).toBe('guarded');
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('does not send when the tag stands in one of the newest 40 messages', async () => {
    api.fetchHistoryPage.mockResolvedValue({
      success: true,
      data: [{ id: 'x', chatId: 'c1', userId: 'u2', content: 'see [job:j7] above', createdAt: '2024-01-01T00:00:00Z' }],
    });
    expect(await bootstrapWorkContext(chat, context, 'Ann')).toBe('present');
    expect(api.fetchHistoryPage).toHaveBeenCalledWith('c1', { limit: 40, offset: 0 });
    expect(send).not.toHaveBeenCalled();
    expect(localStorage.getItem('work-chat-bootstrap:c1:job:j7')).toBe('1');
  });

  it('finds the tag in the last message without asking the service', async () => {
    const withTag = {
      ...chat,
      lastMessage: {
        id: 'l',
        chatId: 'c1',
        userId: 'me',
        content: '[job:j7] Job: Logo',
        createdAt: '2024-01-01T00:00:00Z',
      },
    };
    expect(await bootstrapWorkContext(withTag, context, 'Ann')).toBe('present');
    expect(api.fetchHistoryPage).not.toHaveBeenCalled();
  });
});
