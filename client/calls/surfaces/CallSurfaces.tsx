// The call surface, mounted once in the signed-in layout: the call view over
// the whole application, or a small card while the user is elsewhere.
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

  switch (view.kind) {
    case 'none':
      return null;
    case 'fullscreen':
      return (
        <div className="fixed inset-0 z-[900] overflow-auto bg-white dark:bg-gray-950" data-call-surface="fullscreen">
          <CallView chatId={view.chatId} onBack={() => setCallSurfaceMode('floating')} onEnded={closeCallSurface} />
        </div>
      );
    case 'floating':
      return <FloatingCallCard chatId={view.chatId} />;
  }
}
