import { useTranslation } from 'react-i18next';
import { PhoneMissed } from 'lucide-react';

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** The local hour and minute of an instant, two digits each; empty for an unreadable time. */
export function clockTime(at: string | Date): string {
  const time = new Date(at);
  if (Number.isNaN(time.getTime())) return '';
  return `${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}`;
}

/** A "call_missed" message: a centred pill with the time, in place of a bubble. */
export function MissedCallBubble({ message }: { message: { createdAt: string | Date } }) {
  const { t } = useTranslation();
  return (
    <div className="flex justify-center py-1">
      <span className="flex items-center gap-1 rounded-full bg-red-50 px-3 py-1 text-xs text-red-700 dark:bg-red-950/40 dark:text-red-300">
        <PhoneMissed aria-hidden className="h-3 w-3" />
        {t('calls.missedCall')} · {clockTime(message.createdAt)}
      </span>
    </div>
  );
}
