// The call surface, mounted once in the signed-in layout: the call view over
// the whole application, or a small card while the user is elsewhere (the
// view then stays mounted, hidden).
import { useShallow } from 'zustand/react/shallow';
import { useCallStore } from '../store/callStore';
import { CallView } from '../view/CallView';
import { FloatingCallCard } from './FloatingCallCard';
import { surfaceView } from './surfaceModel';

export function CallSurfaces() {
  const view = surfaceView(
    useCallStore(
      useShallow((state) => ({
        surfaceMode: state.surfaceMode,
        surfaceChatId: state.surfaceChatId,
        currentCall: state.currentCall,
      })),
    ),
  );
  const setCallSurfaceMode = useCallStore((state) => state.setCallSurfaceMode);
  const closeCallSurface = useCallStore((state) => state.closeCallSurface);

  if (view.kind === 'none') return null;
  const floating = view.kind === 'floating';
  // The call view stays mounted behind the floating card: the user is still in the call (no
  // "call:leave" while the service could end it as deserted) and the peer's sound keeps playing.
  return (
    <>
      <div
        className={floating ? 'hidden' : 'fixed inset-0 z-[900] overflow-auto bg-white dark:bg-gray-950'}
        data-call-surface={view.kind}
      >
        <CallView chatId={view.chatId} onBack={() => setCallSurfaceMode('floating')} onEnded={closeCallSurface} />
      </div>
      {floating ? <FloatingCallCard chatId={view.chatId} /> : null}
    </>
  );
}
