// Account events that arrive on the chat socket: notifications, wallet
// operations and orders. Each shows a toast (which may also become a system
// notification) and bumps a counter behind the navigation badges. The
// features that own the records (wallet, orders, notification centre) hook in
// through `accountEventsDispatch` to reload what they show.
import { showToast } from '../../foundation/toast';
import { useUnreadCounterStore } from '../../foundation/shell/unreadCounterStore';
import {
  SERVER_EVENTS,
  type AccountEventName,
  type NotificationPayload,
  type OrderNewPayload,
  type OrderStatusPayload,
  type ServerEventHandler,
  type WalletTransactionPayload,
} from './events';
import { createSignalingSlot } from './slots';

export type { AccountEventName } from './events';

/** Where the wallet, orders and notification centre register to hear of their events. */
export const accountEventsDispatch = createSignalingSlot<AccountEventName>('Account event');

const WALLET_TITLES: Record<string, string> = {
  DEPOSIT: 'Пополнение кошелька',
  WITHDRAWAL: 'Списание со счёта',
  TRANSFER_SENT: 'Перевод отправлен',
  TRANSFER_RECEIVED: 'Перевод получен',
};

const ORDER_STATUS_WORDS: Record<string, string> = {
  CONFIRMED: 'подтверждён',
  SHIPPED: 'отправлен',
  DELIVERED: 'доставлен',
  COMPLETED: 'завершён',
  CANCELLED: 'отменён',
  DISPUTED: 'оспорен',
};

function pageLocale(): string | undefined {
  return typeof document !== 'undefined' && document.documentElement.lang ? document.documentElement.lang : undefined;
}

/** An amount in Credits with exactly two decimals, or null when there is no number to show. */
export function creditsWithTwoDecimals(amount: unknown, locale: string | undefined = pageLocale()): string | null {
  if (amount === null || amount === undefined || amount === '') return null;
  const value = typeof amount === 'number' ? amount : Number(amount);
  if (!Number.isFinite(value)) return null;
  return `${value.toLocaleString(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 })} Credits`;
}

export interface AccountToast {
  title: string;
  message: string;
  type: 'info' | 'success';
  duration: number;
  actionLabel: string;
  tag: string;
  channel: string;
  /** Route opened by a click, when there is one. */
  actionUrl?: string;
}

export function walletTransactionToast(payload: WalletTransactionPayload): AccountToast {
  const title = WALLET_TITLES[payload.type ?? ''] ?? 'Операция по счёту';
  const description = typeof payload.description === 'string' ? payload.description.trim() : '';
  const parts = [creditsWithTwoDecimals(payload.amount), description].filter((part): part is string => !!part);
  return {
    title,
    message: parts.length > 0 ? parts.join(' · ') : title,
    type: 'success',
    duration: 6000,
    actionLabel: 'Кошелёк',
    tag: 'wallet-transaction',
    channel: 'wallet',
  };
}

export function orderNewToast(payload: OrderNewPayload): AccountToast {
  const product = payload.productTitle?.trim();
  const buyer = payload.buyerUsername?.trim();
  const message = product ? `${buyer ? `@${buyer}` : 'Покупатель'} заказал «${product}»` : 'Поступил новый заказ';
  return {
    title: 'Новый заказ',
    message,
    type: 'info',
    duration: 7000,
    actionLabel: 'Заказы',
    tag: 'order-new',
    channel: 'orders',
  };
}

export function orderStatusToast(payload: OrderStatusPayload): AccountToast {
  const status = payload.status ?? '';
  const product = payload.productTitle?.trim();
  const orderId = payload.orderId ?? '';
  return {
    title: `Заказ ${ORDER_STATUS_WORDS[status] ?? status}`,
    message: product ? `«${product}»` : `#${orderId.slice(-6)}`,
    type: 'info',
    duration: 6000,
    actionLabel: 'Заказы',
    tag: `order-status-${orderId || 'unknown'}`,
    channel: 'orders',
  };
}

/** The notification channel an action URL belongs to. */
export function notificationChannel(actionUrl: string | undefined): string {
  if (!actionUrl) return 'system';
  if (actionUrl.startsWith('/wallet')) return 'wallet';
  if (actionUrl.startsWith('/orders')) return 'orders';
  if (actionUrl.startsWith('/work') || (actionUrl.startsWith('/chats') && actionUrl.includes('workKind=')))
    return 'work';
  return 'system';
}

export function notificationToast(payload: NotificationPayload, now: number = Date.now()): AccountToast {
  const actionUrl =
    typeof payload.actionUrl === 'string' && payload.actionUrl.trim() !== '' ? payload.actionUrl.trim() : undefined;
  return {
    title: payload.title ?? '',
    message: payload.message ?? '',
    type: 'info',
    duration: 6000,
    actionLabel: 'Открыть',
    tag: `notification-${payload.id || now}`,
    channel: notificationChannel(actionUrl),
    ...(actionUrl !== undefined && { actionUrl }),
  };
}

function show(toast: AccountToast, navigate: (to: string) => void): void {
  const url = toast.actionUrl;
  const onClick = url ? () => navigate(url) : undefined;
  showToast(toast.message, toast.type, toast.duration, onClick, toast.title, toast.actionLabel, {
    notifyInBackground: true,
    notificationTitle: toast.title,
    notificationTag: toast.tag,
    notificationChannel: toast.channel,
  });
}

/** The toast, the counter and the hand-over to the owning feature, per account event. */
export type AccountEventHandlers = { [Event in AccountEventName]: ServerEventHandler<Event> };

/** The account event handlers; a toast's click action navigates with `navigate`. */
export function accountEventHandlers(navigate: (to: string) => void): AccountEventHandlers {
  const counters = () => useUnreadCounterStore.getState();
  const announce = (event: AccountEventName, toast: AccountToast, payload: unknown) => {
    show(toast, navigate);
    // The wallet reloads itself, the orders and notification centre refresh, when they are registered.
    accountEventsDispatch.dispatch(event, payload);
  };
  return {
    [SERVER_EVENTS.walletTransaction]: (payload) => {
      counters().setUnseenWalletTx(true);
      announce(SERVER_EVENTS.walletTransaction, walletTransactionToast(payload ?? {}), payload);
    },
    [SERVER_EVENTS.orderNew]: (payload) => {
      counters().incrementOrders();
      announce(SERVER_EVENTS.orderNew, orderNewToast(payload ?? {}), payload);
    },
    [SERVER_EVENTS.orderStatus]: (payload) => {
      counters().incrementOrders();
      announce(SERVER_EVENTS.orderStatus, orderStatusToast(payload ?? {}), payload);
    },
    [SERVER_EVENTS.notificationNew]: (payload) => {
      counters().incrementNotifications();
      announce(SERVER_EVENTS.notificationNew, notificationToast(payload ?? {}), payload);
    },
  };
}
