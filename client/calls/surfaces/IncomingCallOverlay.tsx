import { useTranslation } from 'react-i18next';
import { useLocation } from 'react-router-dom';
import { Phone, PhoneOff } from 'lucide-react';
import { messaging } from '../messagingLink';
import { INCOMING_CALL_PATH } from '../runtime/nativeCallActions';
import { CallButton } from './CallButton';

/** The incoming-call prompt as a card above everything, except on the incoming-call screen itself. */
export function IncomingCallOverlay() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const {
    incomingCallPrompt: prompt,
    incomingCallCountdown,
    acceptIncomingCall,
    declineIncomingCall,
  } = messaging().useSocketContext();
  if (!prompt || pathname === INCOMING_CALL_PATH) return null;

  return (
    <div className="fixed inset-0 z-[950] flex items-center justify-center bg-black/50 p-4">
      <section
        role="dialog"
        aria-modal="true"
        aria-label={t('calls.incomingCall')}
        className="w-full max-w-sm rounded-2xl bg-white p-6 text-center shadow-2xl dark:bg-gray-900"
      >
        <div className="flex items-center justify-between text-xs font-semibold uppercase tracking-wide text-indigo-600 dark:text-indigo-400">
          <span>{t('calls.incomingCall')}</span>
          <span aria-live="polite">{incomingCallCountdown}</span>
        </div>
        <h2 className="mt-2 text-lg font-semibold text-gray-900 dark:text-gray-100">
          {t('calls.incomingInAnotherChat')}
        </h2>
        <img src={prompt.actorAvatar} alt="" className="mx-auto mt-4 h-20 w-20 rounded-full object-cover" />
        <p className="mt-3 truncate font-semibold text-gray-900 dark:text-gray-100">{prompt.actorName}</p>
        <p className="truncate text-sm text-gray-500 dark:text-gray-400">
          @{prompt.actorUsername || prompt.actorUserId}
        </p>
        <div className="mt-5 flex gap-3">
          <CallButton tone="reject" icon={PhoneOff} onClick={() => declineIncomingCall()}>
            {t('calls.rejectCall')}
          </CallButton>
          <CallButton tone="accept" icon={Phone} onClick={() => acceptIncomingCall()}>
            {t('calls.joinCall')}
          </CallButton>
        </div>
      </section>
    </div>
  );
}
