// The call screen of one chat: the two tiles, the side panel and the
// controls on wide screens, or the full-screen touch layout.
import { ArrowLeft } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { CallControls } from './CallControls';
import { CallSidePanel } from './CallSidePanel';
import { LocalTile, PeerStatus, PeerTile, PersonBadge } from './CallTiles';
import { TouchCallOverlay } from './TouchCallOverlay';
import { useCallViewModel, type CallViewModel } from './useCallViewModel';

type Props = { chatId: string; onBack: () => void; onEnded: () => void };

function ErrorBox({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p role="alert" className="rounded-lg border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-700">
      {text}
    </p>
  );
}

function BackButton({ onBack, className }: { onBack: () => void; className: string }) {
  const { t } = useTranslation();
  return (
    <button type="button" onClick={onBack} className={className}>
      <ArrowLeft aria-hidden className="h-4 w-4" />
      {t('common.back')}
    </button>
  );
}

function TouchLayout({ model, onBack }: { model: CallViewModel; onBack: () => void }) {
  const failed = model.store.state === 'failed';
  return (
    <TouchCallOverlay
      localVideo={model.playback.localVideo}
      remoteVideo={model.playback.remoteVideo}
      remoteFlowing={model.remoteFlowing}
      peerPlaceholder={
        <div className="flex flex-col items-center gap-3">
          <PersonBadge name={model.peer.name} avatar={model.peer.avatar} />
          <PeerStatus status={model.status} />
          {failed ? (
            <button
              type="button"
              onClick={model.startFromHere}
              className="rounded-lg bg-blue-600 px-3 py-1.5 text-sm text-white"
            >
              {model.t('calls.retryConnection')}
            </button>
          ) : null}
        </div>
      }
      audioMuted={model.store.audioMuted}
      videoMuted={model.store.videoMuted}
      callActionsDisabled={model.callActionsDisabled}
      devices={model.devices}
      actions={model.actions}
      hasLocalMedia={model.hasLocalMedia}
      onEnableMedia={model.startFromHere}
      header={
        <div className="flex flex-col gap-2">
          <BackButton
            onBack={onBack}
            className="flex items-center gap-1 self-start rounded-full bg-black/40 px-3 py-1 text-sm text-white"
          />
          <ErrorBox text={model.errorText} />
        </div>
      }
    />
  );
}

function WideLayout({ model, onBack }: { model: CallViewModel; onBack: () => void }) {
  const { t } = model;
  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-4 text-gray-900 dark:text-gray-100">
      <BackButton
        onBack={onBack}
        className="flex items-center gap-1 self-start rounded-lg px-2 py-1 text-sm hover:bg-gray-100 dark:hover:bg-gray-800"
      />
      <header>
        <h1 className="text-xl font-semibold">{t('calls.title')}</h1>
        <h2 className="text-base font-medium">{t('calls.sessionTitle')}</h2>
        <p className="text-sm text-gray-500">{t('calls.sessionHint')}</p>
      </header>
      {model.store.loading ? <p className="text-sm text-gray-500">{t('calls.loading')}</p> : null}
      <div className="grid gap-4 lg:grid-cols-[1fr_18rem]">
        <div className="flex flex-col gap-4">
          <div className="grid gap-4 md:grid-cols-2">
            <LocalTile
              videoRef={model.playback.localVideo}
              cameraHidden={model.store.videoMuted}
              name={model.self.name}
              avatar={model.self.avatar}
            />
            <PeerTile
              videoRef={model.playback.remoteVideo}
              peerKnown={model.peer.id !== null}
              remoteFlowing={model.remoteFlowing}
              name={model.peer.name}
              avatar={model.peer.avatar}
              status={model.status}
              media={model.peerMedia}
              failed={model.store.state === 'failed'}
              onRetry={model.startFromHere}
            />
          </div>
          <CallControls
            hasLocalMedia={model.hasLocalMedia}
            audioMuted={model.store.audioMuted}
            videoMuted={model.store.videoMuted}
            callActionsDisabled={model.callActionsDisabled}
            devices={model.devices}
            actions={model.actions}
            onEnableMedia={model.startFromHere}
          />
          <ErrorBox text={model.errorText} />
        </div>
        <CallSidePanel
          callId={model.call?.id ?? null}
          participants={model.store.participants}
          selfId={model.selfId}
          diagnostics={model.diagnostics}
        />
      </div>
    </div>
  );
}

export function CallView({ chatId, onBack, onEnded }: Props) {
  const model = useCallViewModel(chatId, onEnded);
  return model.devices.flags.isTouch ? (
    <TouchLayout model={model} onBack={onBack} />
  ) : (
    <WideLayout model={model} onBack={onBack} />
  );
}
