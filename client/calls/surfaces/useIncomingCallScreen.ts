// The incoming-call screen's behaviour: the caller from the prompt or the
// address, its own ring and countdown, and answering at most once.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { detectRuntime } from '../../foundation/runtime';
import type { IncomingCallPrompt } from '../../messaging';
import { incomingScreenAvatar } from '../avatar/initialsAvatar';
import { messaging } from '../messagingLink';
import { PROMPT_SECONDS } from '../runtime/incomingPrompt';
import { listenForCallActions, nativeCallPresentation } from '../runtime/mobileCallActions';
import { screenBurst, startRing } from '../runtime/ring';
import { chatRoute } from './chatRoute';

export interface IncomingCallScreen {
  callerName: string;
  avatar: string;
  seconds: number;
  /** Declined: the screen has left and draws nothing more. */
  declined: boolean;
  accept(): void;
  decline(): void;
}

export function useIncomingCallScreen(): IncomingCallScreen {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [query] = useSearchParams();
  const [runtime] = useState(detectRuntime);
  const { incomingCallPrompt, incomingCallCountdown, acceptIncomingCall, declineIncomingCall } =
    messaging().useSocketContext();

  const callId = incomingCallPrompt?.callId ?? query.get('callId') ?? '';
  const chatId = incomingCallPrompt?.chatId ?? query.get('chatId') ?? '';
  const callerName = incomingCallPrompt?.actorName ?? (query.get('callerName') || t('calls.incomingCall'));
  const avatar = incomingCallPrompt?.actorAvatar ?? incomingScreenAvatar(callerName);

  // The screen's own countdown runs from its opening; it is shown while no prompt is up.
  const [ownSeconds, setOwnSeconds] = useState(PROMPT_SECONDS);
  useEffect(() => {
    const tick = setInterval(() => setOwnSeconds((seconds) => Math.max(0, seconds - 1)), 1000);
    return () => clearInterval(tick);
  }, []);

  const stopRingRef = useRef<() => void>(() => undefined);
  useEffect(() => {
    if (runtime === 'mobile-android') return;
    const stop = startRing(screenBurst);
    stopRingRef.current = stop;
    return stop;
  }, [runtime]);

  const answered = useRef(false);
  const [declined, setDeclined] = useState(false);

  const leaveOnce = useCallback((): boolean => {
    if (answered.current) return false;
    answered.current = true;
    stopRingRef.current();
    return true;
  }, []);

  const accept = useCallback(() => {
    if (!leaveOnce()) return;
    void nativeCallPresentation.clearInitialAction();
    const prompt: IncomingCallPrompt = incomingCallPrompt ?? {
      callId,
      chatId,
      actorUserId: 'unknown',
      actorName: callerName,
      actorUsername: '',
      actorAvatar: avatar,
    };
    acceptIncomingCall(prompt);
    navigate(chatRoute(chatId, runtime), { replace: true });
  }, [leaveOnce, incomingCallPrompt, callId, chatId, callerName, avatar, acceptIncomingCall, navigate, runtime]);

  const decline = useCallback(() => {
    if (!leaveOnce()) return;
    void nativeCallPresentation.clearInitialAction();
    declineIncomingCall({ callId });
    setDeclined(true);
    navigate('/chats', { replace: true });
  }, [leaveOnce, declineIncomingCall, callId, navigate]);

  // Left alone with no prompt up, the screen gives way to the chat without declining.
  useEffect(() => {
    if (incomingCallPrompt || ownSeconds > 0 || answered.current) return;
    answered.current = true;
    stopRingRef.current();
    navigate(chatRoute(chatId, runtime), { replace: true });
  }, [incomingCallPrompt, ownSeconds, chatId, runtime, navigate]);

  // In the Android host the notification's buttons answer for the screen.
  const answers = useRef({ accept, decline });
  answers.current = { accept, decline };
  useEffect(() => {
    if (runtime !== 'mobile-android') return;
    let stopped = false;
    let stopListening: () => void = () => undefined;
    void listenForCallActions((action) => {
      if (action.action === 'accept') answers.current.accept();
      else if (action.action === 'decline') answers.current.decline();
    }).then((stop) => {
      if (stopped) stop();
      else stopListening = stop;
    });
    return () => {
      stopped = true;
      stopListening();
    };
  }, [runtime]);

  return {
    callerName,
    avatar,
    seconds: incomingCallPrompt ? incomingCallCountdown : ownSeconds,
    declined,
    accept,
    decline,
  };
}
