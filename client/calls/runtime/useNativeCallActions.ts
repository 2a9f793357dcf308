// In the Android host: the call action the app was launched with is handled
// once after sign-in and then cleared, and later actions arrive through the
// native "callAction" listener (the incoming-call screen answers its own).
import { useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { i18n } from '../../foundation/i18n';
import { detectRuntime } from '../../foundation/runtime';
import { messaging } from '../messagingLink';
import { handleCallAction, INCOMING_CALL_PATH, type CallActionTargets } from './nativeCallActions';
import { initialCallAction, listenForCallActions, nativeCallPresentation, type CallAction } from './mobileCallActions';
import type { MountedCallRuntime } from './useCallRuntime';

// The launch action belongs to the page's first signed-in mount only.
let launchActionRead = false;

export function useNativeCallActions(runtime: MountedCallRuntime): void {
  const { acceptIncomingCall, declineIncomingCall } = messaging().useSocketContext();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const pathnameRef = useRef(pathname);
  pathnameRef.current = pathname;
  const targetsRef = useRef<CallActionTargets | null>(null);
  targetsRef.current = {
    raisePrompt: runtime.raisePrompt,
    navigateReplacing: (path) => void navigate(path, { replace: true }),
    accept: acceptIncomingCall,
    decline: declineIncomingCall,
    unknownCaller: i18n.t('calls.unknownCaller'),
  };

  useEffect(() => {
    if (detectRuntime() !== 'mobile-android') return;
    let stopped = false;
    let stopListening: () => void = () => undefined;
    const handle = (action: CallAction) => {
      if (!stopped && targetsRef.current) handleCallAction(action, targetsRef.current);
    };
    if (!launchActionRead) {
      launchActionRead = true;
      void initialCallAction().then(async (action) => {
        if (!action) return;
        if (targetsRef.current) handleCallAction(action, targetsRef.current);
        await nativeCallPresentation.clearInitialAction();
      });
    }
    void listenForCallActions((action) => {
      if (pathnameRef.current !== INCOMING_CALL_PATH) handle(action);
    }).then((stop) => {
      if (stopped) stop();
      else stopListening = stop;
    });
    return () => {
      stopped = true;
      stopListening();
    };
  }, []);
}
