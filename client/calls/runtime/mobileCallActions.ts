// The mobile host's incoming-call plug-in as the call runtime uses it. Every
// operation is called in every runtime: where no mobile host provides it, it
// fails, is logged as a warning and is otherwise ignored.
import { IncomingCallActions, type CallAction } from '../../foundation/host';

export type { CallAction } from '../../foundation/host';

function guarded(run: () => Promise<unknown>, warning: string): Promise<void> {
  try {
    return run().then(
      () => undefined,
      (error: unknown) => console.warn(warning, error),
    );
  } catch (error) {
    console.warn(warning, error);
    return Promise.resolve();
  }
}

export interface NativeCallPresentation {
  dismissNotification(callId: string): Promise<void>;
  stopAlert(callId: string): Promise<void>;
  releasePresentation(): Promise<void>;
  clearInitialAction(): Promise<void>;
}

export const nativeCallPresentation: NativeCallPresentation = {
  dismissNotification: (callId) =>
    guarded(() => IncomingCallActions.dismissCallNotification(callId), 'Failed to dismiss incoming call notification:'),
  stopAlert: (callId) =>
    guarded(() => IncomingCallActions.stopIncomingCallAlert(callId), 'Failed to stop incoming call alert:'),
  releasePresentation: () =>
    guarded(
      () => IncomingCallActions.releaseIncomingCallPresentation(),
      'Failed to release incoming call presentation:',
    ),
  clearInitialAction: () =>
    guarded(() => IncomingCallActions.clearInitialAction(), 'Failed to clear initial incoming call action:'),
};

/** The action the app was launched with (mobile-android), or null. */
export async function initialCallAction(): Promise<CallAction | null> {
  try {
    return await IncomingCallActions.getInitialAction();
  } catch (error) {
    console.warn('Incoming call action bridge is unavailable:', error);
    return null;
  }
}

/** Listens for the native "callAction"; the answer stops listening. */
export async function listenForCallActions(handler: (action: CallAction) => void): Promise<() => void> {
  try {
    return await IncomingCallActions.addCallActionListener(handler);
  } catch (error) {
    console.warn('addIncomingCallActionListener unavailable:', error);
    return () => undefined;
  }
}
