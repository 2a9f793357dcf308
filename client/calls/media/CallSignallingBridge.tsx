// Mounted once inside `CallSessionManagerProvider` in the signed-in layout:
// hands the incoming "call:rtc-offer", "call:rtc-answer" and
// "call:ice-candidate" events to the media session.
import { useEffect, useState } from 'react';
import { useAuthStore } from '../../foundation/session';
import { messaging } from '../messagingLink';
import { useCallStore } from '../store/callStore';
import { useCallSessionManager } from './CallSessionManagerProvider';
import { CallSignallingRouter } from './signallingRouter';

const RTC_EVENTS = new Set<string>(['call:rtc-offer', 'call:rtc-answer', 'call:ice-candidate']);

export function CallSignallingBridge() {
  const { callSignalingDispatch } = messaging().useSocketContext();
  const manager = useCallSessionManager();
  const { answerCall, handleAnswer, handleIceCandidate, getSession, subscribe } = manager;

  const [router] = useState(
    () =>
      new CallSignallingRouter({
        userId: () => useAuthStore.getState().user?.id ?? null,
        surface: () => {
          const { surfaceMode, surfaceChatId, currentCall } = useCallStore.getState();
          return { surfaceMode, surfaceChatId, currentCall };
        },
        target: { answerCall, handleAnswer, handleIceCandidate, getSession },
      }),
  );

  useEffect(() => {
    router.reconsider();
    const stopStore = useCallStore.subscribe(() => router.reconsider());
    const stopSession = subscribe(() => router.reconsider());
    return () => {
      stopStore();
      stopSession();
    };
  }, [router, subscribe]);

  useEffect(
    () =>
      callSignalingDispatch.register((event, payload) => {
        if (RTC_EVENTS.has(event)) router.receive(event, payload);
      }),
    [callSignalingDispatch, router],
  );

  return null;
}
