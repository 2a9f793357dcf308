// Bridges to plug-ins only the mobile hosts provide. Shared code calls them
// in every runtime; where a plug-in is missing each call warns on the console
// and answers harmlessly (null, false, or an unsubscribe that does nothing).
import { mobilePlugin } from '../runtime/mobileHost';

type Unsubscribe = () => void;
type PluginMethod = (...args: unknown[]) => Promise<unknown>;
interface ListenerHandle {
  remove(): unknown;
}

async function callPlugin<T>(plugin: string, method: string, fallback: T, ...args: unknown[]): Promise<T> {
  const target = mobilePlugin<Record<string, unknown>>(plugin);
  const fn = target?.[method];
  if (typeof fn !== 'function') {
    console.warn(`[${plugin}] Mobile bridge is unavailable:`, method);
    return fallback;
  }
  try {
    return ((await (fn as PluginMethod).apply(target, args)) ?? fallback) as T;
  } catch (error) {
    console.warn(`[${plugin}] ${method} failed:`, error);
    return fallback;
  }
}

async function listen<T>(plugin: string, event: string, handler: (payload: T) => void): Promise<Unsubscribe> {
  const handle = await callPlugin<ListenerHandle | null>(plugin, 'addListener', null, event, handler);
  return () => {
    try {
      void handle?.remove();
    } catch (error) {
      console.warn(`[${plugin}] Failed to remove listener:`, error);
    }
  };
}

export type CallActionKind = 'accept' | 'decline' | 'show';

export interface CallAction {
  action: CallActionKind;
  callId: string;
  chatId: string;
  callerName?: string;
}

function toCallAction(value: unknown): CallAction | null {
  if (!value || typeof value !== 'object') return null;
  const { action, callId, chatId, callerName } = value as Record<string, unknown>;
  if (action !== 'accept' && action !== 'decline' && action !== 'show') return null;
  if (typeof callId !== 'string' || !callId || typeof chatId !== 'string' || !chatId) return null;
  return { action, callId, chatId, ...(typeof callerName === 'string' ? { callerName } : {}) };
}

export const IncomingCallActions = {
  /** The call action that launched the app, if any; incomplete records are dropped. */
  async getInitialAction(): Promise<CallAction | null> {
    return toCallAction(await callPlugin<unknown>('IncomingCallActions', 'getInitialAction', null));
  },
  clearInitialAction: () => callPlugin('IncomingCallActions', 'clearInitialAction', null),
  dismissCallNotification: (callId: string) =>
    callPlugin('IncomingCallActions', 'dismissCallNotification', null, { callId }),
  stopIncomingCallAlert: (callId: string) =>
    callPlugin('IncomingCallActions', 'stopIncomingCallAlert', null, { callId }),
  releaseIncomingCallPresentation: () => callPlugin('IncomingCallActions', 'releaseIncomingCallPresentation', null),
  addCallActionListener(handler: (action: CallAction) => void): Promise<Unsubscribe> {
    return listen<unknown>('IncomingCallActions', 'callAction', (payload) => {
      const action = toCallAction(payload);
      if (action) handler(action);
    });
  },
};

export interface PushStatus {
  firebaseConfigured: boolean;
  canUseFullScreenIntent: boolean;
}

export const PushSupport = {
  getPushStatus: () => callPlugin<PushStatus | null>('PushSupport', 'getPushStatus', null),
  openFullScreenIntentSettings: () => callPlugin('PushSupport', 'openFullScreenIntentSettings', null),
};

export interface NotificationNavigationTarget {
  actionUrl: string;
}

export const NotificationNavigation = {
  getInitialNavigation: () =>
    callPlugin<NotificationNavigationTarget | null>('NotificationNavigation', 'getInitialNavigation', null),
  clearInitialNavigation: () => callPlugin('NotificationNavigation', 'clearInitialNavigation', null),
  addNotificationNavigationListener: (handler: (target: NotificationNavigationTarget) => void) =>
    listen('NotificationNavigation', 'notificationNavigation', handler),
};

export interface SharedContent {
  text?: string;
  subject?: string;
  mimeType?: string;
  shortcutId?: string;
  chatId?: string;
}

export interface ShareTarget {
  chatId: string;
  title: string;
}

export const ShareIntent = {
  getInitialShare: () => callPlugin<SharedContent | null>('ShareIntent', 'getInitialShare', null),
  clearInitialShare: () => callPlugin('ShareIntent', 'clearInitialShare', null),
  addShareIntentListener: (handler: (content: SharedContent) => void) => listen('ShareIntent', 'shareIntent', handler),
  /** Android only: the chats offered in the system share sheet; answers how many were taken. */
  async updateShareTargets(targets: ShareTarget[]): Promise<number> {
    const answer = await callPlugin<{ count?: number } | null>('ShareIntent', 'updateShareTargets', null, { targets });
    return typeof answer?.count === 'number' ? answer.count : 0;
  },
};

export const Biometrics = {
  async isAvailable(): Promise<boolean> {
    const answer = await callPlugin<{ isAvailable?: boolean } | null>('Biometric', 'isAvailable', null);
    return answer?.isAvailable === true;
  },
  /** True only when the user passed the check. */
  async verify(reason: string): Promise<boolean> {
    const answer = await callPlugin<{ verified?: boolean } | null>('Biometric', 'verify', null, { reason });
    return answer?.verified === true;
  },
};
