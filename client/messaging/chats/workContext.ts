// Opening a chat in the context of a job or contract: the deep link that the
// work notifications carry, and the one-time context message ("bootstrap")
// that tells both sides what the chat is about.
import type { Chat } from '../types';
import { fetchHistoryPage } from '../messages/messageApi';
import { readableMessage, useMessageStore } from '../messages/messageStore';
import { useChatStore } from './chatStore';

export type WorkKind = 'job' | 'contract';

export interface JobWorkContext {
  kind: 'job';
  jobId: string;
  title: string;
  mode: string;
  status: string;
  budgetLabel: string;
  perspective: 'candidate' | 'employer';
  deadlineAt?: string;
  applicationStatus?: string;
  source: string;
}

export interface ContractWorkContext {
  kind: 'contract';
  contractId: string;
  title: string;
  mode: string;
  status: string;
  perspective: 'employer' | 'contractor';
  budgetTotal: number;
  fundedAmount: number;
  releasedAmount: number;
  source: string;
}

export type WorkContext = JobWorkContext | ContractWorkContext;

export interface WorkDeepLink {
  chatId: string;
  context: WorkContext;
}

/** The query keys of a work deep link, removed once the link has been followed. */
export const WORK_LINK_QUERY_KEYS = [
  'chatId',
  'workKind',
  'jobId',
  'contractId',
  'title',
  'mode',
  'status',
  'budgetLabel',
  'budgetTotal',
  'fundedAmount',
  'releasedAmount',
  'deadlineAt',
  'applicationStatus',
  'source',
  'perspective',
] as const;

const DEFAULT_SOURCE = 'notification';

function finiteOrZero(text: string | undefined): number {
  if (text === undefined || text === '') return 0;
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}

/** The work context a chat link carries, or null when a required value is missing or invalid. */
export function parseWorkDeepLink(params: URLSearchParams): WorkDeepLink | null {
  const value = (key: string): string | undefined => {
    const text = params.get(key)?.trim();
    return text ? text : undefined;
  };
  const chatId = value('chatId');
  const kind = value('workKind');
  const title = value('title');
  const mode = value('mode');
  const status = value('status');
  const perspective = value('perspective');
  const source = value('source') ?? DEFAULT_SOURCE;
  if (!chatId || !title || !mode || !status) return null;
  if (kind === 'job') {
    const jobId = value('jobId');
    const budgetLabel = value('budgetLabel');
    if (!jobId || !budgetLabel || (perspective !== 'candidate' && perspective !== 'employer')) return null;
    const context: JobWorkContext = { kind, jobId, title, mode, status, budgetLabel, perspective, source };
    const deadlineAt = value('deadlineAt');
    const applicationStatus = value('applicationStatus');
    if (deadlineAt) context.deadlineAt = deadlineAt;
    if (applicationStatus) context.applicationStatus = applicationStatus;
    return { chatId, context };
  }
  if (kind === 'contract') {
    const contractId = value('contractId');
    if (!contractId || (perspective !== 'employer' && perspective !== 'contractor')) return null;
    return {
      chatId,
      context: {
        kind,
        contractId,
        title,
        mode,
        status,
        perspective,
        budgetTotal: finiteOrZero(value('budgetTotal')),
        fundedAmount: finiteOrZero(value('fundedAmount')),
        releasedAmount: finiteOrZero(value('releasedAmount')),
        source,
      },
    };
  }
  return null;
}

/** The query without the work link's keys (for replacing the history entry). */
export function withoutWorkLinkKeys(params: URLSearchParams): URLSearchParams {
  const rest = new URLSearchParams(params);
  for (const key of WORK_LINK_QUERY_KEYS) rest.delete(key);
  return rest;
}

export function workContextId(context: WorkContext): string {
  return context.kind === 'job' ? context.jobId : context.contractId;
}

/** "[job:42]" or "[contract:7]". */
export function workContextTag(context: WorkContext): string {
  return `[${context.kind}:${workContextId(context)}]`;
}

export function workBootstrapGuardKey(chatId: string, context: WorkContext): string {
  return `work-chat-bootstrap:${chatId}:${context.kind}:${workContextId(context)}`;
}

/** Identifies one following of a link: a link is followed once per chat, kind and id. */
export function workLinkKey(link: WorkDeepLink): string {
  return `${link.chatId}:${link.context.kind}:${workContextId(link.context)}`;
}

/** An amount as the wallet shows it: the number in the locale (up to two decimals) and " Credits". */
export function formatCredits(amount: number, locale?: string): string {
  const value = Number.isFinite(amount) ? amount : 0;
  const fraction = Number.isInteger(value) ? 0 : 2;
  return `${value.toLocaleString(locale, { minimumFractionDigits: 0, maximumFractionDigits: fraction })} Credits`;
}

function localDate(text: string, locale?: string): string {
  const date = new Date(text);
  return Number.isFinite(date.getTime()) ? date.toLocaleDateString(locale) : text;
}

/** The context message's text. */
export function workContextMessage(context: WorkContext, counterpartName: string, locale?: string): string {
  const tag = workContextTag(context);
  if (context.kind === 'job') {
    const lines = [
      `${tag} Job: ${context.title}`,
      `Mode: ${context.mode}`,
      `Budget: ${context.budgetLabel}`,
      `Status: ${context.status}`,
      `Counterpart: ${counterpartName}`,
    ];
    if (context.applicationStatus) lines.push(`Application status: ${context.applicationStatus}`);
    if (context.deadlineAt) lines.push(`Deadline: ${localDate(context.deadlineAt, locale)}`);
    lines.push(
      'This chat was opened from the job workflow to discuss scope, application details, delivery expectations, and internal wallet-based compensation inside ZELTA.',
    );
    return lines.join('\n');
  }
  return [
    `${tag} Contract: ${context.title}`,
    `Mode: ${context.mode}`,
    `Status: ${context.status}`,
    `Budget: ${formatCredits(context.budgetTotal, locale)}`,
    `Funded: ${formatCredits(context.fundedAmount, locale)}`,
    `Released: ${formatCredits(context.releasedAmount, locale)}`,
    `Counterpart: ${counterpartName}`,
    'This chat was opened from the contract workspace to coordinate delivery, revisions, approvals, and internal wallet payout actions inside ZELTA.',
  ].join('\n');
}

const BOOTSTRAP_LOOKBACK = 40;

function readGuard(key: string): boolean {
  try {
    return localStorage.getItem(key) !== null;
  } catch {
    return false;
  }
}

function setGuard(key: string): void {
  try {
    localStorage.setItem(key, '1');
  } catch {
    // Without storage the tag search keeps the message from repeating.
  }
}

async function tagAlreadyInChat(chat: Chat, tag: string): Promise<boolean> {
  if (chat.lastMessage?.content?.includes(tag)) return true;
  if (
    useMessageStore
      .getState()
      .getMessagesForChat(chat.id)
      .some((message) => message.content.includes(tag))
  )
    return true;
  const page = await fetchHistoryPage(chat.id, { limit: BOOTSTRAP_LOOKBACK, offset: 0 });
  if (!page.success) return false;
  const newest = await Promise.all(page.data.map((message) => readableMessage(message)));
  return newest.some((message) => message.content.includes(tag));
}

/**
 * Sends the context message into `chat` unless this device already did or
 * the tag already stands in the chat. Failures pass on to the caller.
 */
export async function bootstrapWorkContext(
  chat: Chat,
  context: WorkContext,
  counterpartName: string,
): Promise<'sent' | 'present' | 'guarded'> {
  const guardKey = workBootstrapGuardKey(chat.id, context);
  if (readGuard(guardKey)) return 'guarded';
  if (await tagAlreadyInChat(chat, workContextTag(context))) {
    setGuard(guardKey);
    return 'present';
  }
  const type = context.kind === 'job' ? 'work_job_context' : 'work_contract_context';
  await useMessageStore.getState().sendMessage(chat.id, workContextMessage(context, counterpartName), null, type, {
    workContext: { ...context, counterpartName },
  });
  setGuard(guardKey);
  return 'sent';
}

/** The work screens' open-work-chat action: the direct chat with the counterpart, bootstrapped. */
export async function openWorkChat(
  counterpartUserId: string,
  context: WorkContext,
  counterpartName: string,
): Promise<Chat> {
  const chat = await useChatStore.getState().getOrCreateDirectChat(counterpartUserId);
  try {
    await bootstrapWorkContext(chat, context, counterpartName);
  } catch (error) {
    console.warn('[ChatStore] Work chat bootstrap failed', error);
  }
  return chat;
}
