import { useTranslation } from 'react-i18next';
import { PhoneMissed } from 'lucide-react';
import { shortTime } from '../../components/chatListSections';
import type { Message } from '../../types';

/** A "call_missed" message: a centred pill with the time, in place of a bubble. */
export function MissedCallNotice({ message }: { message: Message }) {
  const { t } = useTranslation();
  return (
    <div id={`message-${message.id}`} className="flex justify-center py-1">
      <span className="flex items-center gap-1 rounded-full bg-red-50 px-3 py-1 text-xs text-red-700 dark:bg-red-950/40 dark:text-red-300">
        <PhoneMissed aria-hidden className="h-3 w-3" />
        {t('chat.missedCall', 'Missed call')} · {shortTime(message.createdAt)}
      </span>
    </div>
  );
}
