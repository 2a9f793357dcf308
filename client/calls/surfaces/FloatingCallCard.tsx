import { useTranslation } from 'react-i18next';
import { Maximize2, PhoneOff } from 'lucide-react';
import { useAuthStore } from '../../foundation/session';
import { messaging } from '../messagingLink';
import { useCallStore } from '../store/callStore';
import { CallButton } from './CallButton';

/** The call while the user is elsewhere: a card near the bottom-right corner. */
export function FloatingCallCard({ chatId }: { chatId: string }) {
  const { t } = useTranslation();
  const { useChatStore, chatTitle } = messaging();
  const chat = useChatStore((state) => state.chats.find((entry) => entry.id === chatId));
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const callState = useCallStore((state) => state.state);

  const returnToCall = () => useCallStore.getState().setCallSurfaceMode('fullscreen');
  const endCall = () => {
    const store = useCallStore.getState();
    // The card goes whatever the service answers.
    void store
      .endCurrentCall('global_call_surface_floating_hangup')
      .catch(() => undefined)
      .finally(() => useCallStore.getState().closeCallSurface());
  };

  return (
    <section
      aria-label={t('calls.title')}
      className="fixed bottom-4 right-4 z-[900] w-72 rounded-xl border border-gray-200 bg-white p-4 shadow-xl dark:border-gray-700 dark:bg-gray-900"
      data-call-surface="floating"
    >
      <p className="text-xs font-semibold uppercase tracking-wide text-indigo-600 dark:text-indigo-400">
        {t('calls.title')}
      </p>
      <p className="mt-1 truncate font-semibold text-gray-900 dark:text-gray-100">
        {chat ? chatTitle(chat, userId) : t('calls.sessionTitle')}
      </p>
      <p className="mt-1 text-sm text-gray-500 dark:text-gray-400">
        {t('calls.statusLabel')}: {callState}
      </p>
      <div className="mt-3 flex gap-2">
        <CallButton tone="primary" icon={Maximize2} onClick={returnToCall}>
          {t('calls.returnToCall')}
        </CallButton>
        <CallButton tone="reject" icon={PhoneOff} onClick={endCall}>
          {t('calls.endCall')}
        </CallButton>
      </div>
    </section>
  );
}
