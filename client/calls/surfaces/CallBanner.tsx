import { useTranslation } from 'react-i18next';
import { Phone, PhoneOff } from 'lucide-react';
import { showToast } from '../../foundation/toast';
import { i18n } from '../../foundation/i18n';
import { useCallStore } from '../store/callStore';
import { CallButton } from './CallButton';
import { bannerTitleKey, shortCallId } from './surfaceModel';

function rejectCall(): void {
  void useCallStore
    .getState()
    .endCurrentCall('chat_window_reject_button')
    .catch(() => undefined)
    .finally(() => showToast(i18n.t('calls.callRejected'), 'info', 3000));
}

/** Above a chat's messages while that chat's call is going on. */
export function CallBanner({ chatId }: { chatId: string }) {
  const { t } = useTranslation();
  const currentCall = useCallStore((state) => state.currentCall);
  const callState = useCallStore((state) => state.state);
  const titleKey = bannerTitleKey(chatId, currentCall, callState);
  if (!titleKey || !currentCall) return null;

  return (
    <section
      aria-label={t(titleKey)}
      className="flex items-center gap-3 border-b border-green-200 bg-green-50 px-4 py-2 dark:border-green-900 dark:bg-green-950/40"
    >
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-semibold text-green-800 dark:text-green-200">{t(titleKey)}</p>
        <p className="truncate text-xs text-green-700 dark:text-green-300">
          {t('calls.callId')}: {shortCallId(currentCall.id)}
        </p>
      </div>
      <div className="flex shrink-0 gap-2">
        <CallButton tone="reject" icon={PhoneOff} onClick={rejectCall}>
          {t('calls.rejectCall')}
        </CallButton>
        <CallButton tone="accept" icon={Phone} onClick={() => useCallStore.getState().openCallSurface(chatId)}>
          {t('calls.joinCall')}
        </CallButton>
      </div>
    </section>
  );
}
