import { useTranslation } from 'react-i18next';
import { Phone, PhoneOff } from 'lucide-react';
import { CallButton } from './CallButton';
import { useIncomingCallScreen } from './useIncomingCallScreen';

/** "/incoming-call": the call the user is being rung for, full page. */
export function IncomingCallPage() {
  const { t } = useTranslation();
  const screen = useIncomingCallScreen();
  if (screen.declined) return null;

  return (
    <main className="flex min-h-full flex-col items-center justify-center gap-4 bg-gray-900 p-8 text-center text-white">
      <p className="text-sm uppercase tracking-wide text-gray-300">{t('calls.incomingCall')}</p>
      <img src={screen.avatar} alt="" className="h-32 w-32 rounded-full object-cover shadow-lg" />
      <h1 className="max-w-full truncate text-2xl font-semibold">{screen.callerName}</h1>
      <p className="text-sm text-gray-300" aria-live="polite">
        {t('calls.videoCallCountdown', { seconds: screen.seconds })}
      </p>
      <div className="mt-6 flex w-full max-w-xs gap-4">
        <CallButton tone="reject" icon={PhoneOff} onClick={screen.decline} large>
          {t('calls.decline')}
        </CallButton>
        <CallButton tone="accept" icon={Phone} onClick={screen.accept} large>
          {t('calls.accept')}
        </CallButton>
      </div>
    </main>
  );
}
