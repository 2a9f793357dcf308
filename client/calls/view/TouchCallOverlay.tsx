// The touch layout: the peer's video over the whole screen, the movable
// self-view, and a bar of controls that hides a while after the last touch.
import clsx from 'clsx';
import { Mic, MicOff, MoreHorizontal, PhoneOff, Video, VideoOff } from 'lucide-react';
import { useState, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { PIP_LAYOUT } from './pipLayout';
import { DeviceSelectors } from './DeviceSelectors';
import type { CallActions } from './useCallActions';
import { useAutoHideControls } from './useAutoHideControls';
import type { CallDevices } from './useCallDevices';
import { useMovablePip } from './useMovablePip';

type Props = {
  localVideo: RefObject<HTMLVideoElement | null>;
  remoteVideo: RefObject<HTMLVideoElement | null>;
  /** What lies over the peer's video until it flows (picture, name, status). */
  peerPlaceholder: ReactNode;
  remoteFlowing: boolean;
  audioMuted: boolean;
  videoMuted: boolean;
  callActionsDisabled: boolean;
  devices: CallDevices;
  actions: CallActions;
  hasLocalMedia: boolean;
  onEnableMedia(): void;
  /** The error box and the back button. */
  header: ReactNode;
};

const ROUND_BUTTON =
  'flex h-12 w-12 items-center justify-center rounded-full bg-white/20 text-white disabled:opacity-50';

const SHEET_BUTTON = 'rounded-lg border px-3 py-2 text-left disabled:opacity-50';

export function TouchCallOverlay(props: Props) {
  const { t } = useTranslation();
  const { visible, onTouch } = useAutoHideControls();
  const pip = useMovablePip();
  const [sheetOpen, setSheetOpen] = useState(false);
  const { actions } = props;

  return (
    <div className="fixed inset-0 bg-black" onPointerDown={onTouch}>
      <video
        ref={props.remoteVideo}
        autoPlay
        playsInline
        className={clsx('h-full w-full object-cover', !props.remoteFlowing && 'invisible')}
      />
      {props.remoteFlowing ? null : (
        <div className="absolute inset-0 flex items-center justify-center p-6">{props.peerPlaceholder}</div>
      )}
      <video
        ref={props.localVideo}
        autoPlay
        muted
        playsInline
        onPointerDown={pip.onPointerDown}
        onPointerMove={pip.onPointerMove}
        onPointerUp={pip.onPointerUp}
        style={{ left: pip.position.x, top: pip.position.y, width: PIP_LAYOUT.width, height: PIP_LAYOUT.height }}
        className={clsx(
          'absolute touch-none rounded-xl bg-gray-800 object-cover shadow-lg',
          !pip.dragging && 'transition-[left,top]',
          props.videoMuted && 'opacity-40',
        )}
      />
      <div
        className={clsx('absolute inset-x-0 top-0 p-3 transition-opacity', !visible && 'pointer-events-none opacity-0')}
      >
        {props.header}
      </div>
      <div
        className={clsx(
          'absolute inset-x-0 bottom-6 flex justify-center gap-4 transition-opacity',
          !visible && 'pointer-events-none opacity-0',
        )}
      >
        <button
          type="button"
          className={ROUND_BUTTON}
          onClick={actions.toggleAudio}
          aria-label={props.audioMuted ? t('calls.unmuteMic') : t('calls.muteMic')}
        >
          {props.audioMuted ? <MicOff className="h-6 w-6" /> : <Mic className="h-6 w-6" />}
        </button>
        <button
          type="button"
          className={ROUND_BUTTON}
          onClick={actions.toggleVideo}
          aria-label={props.videoMuted ? t('calls.unmuteVideo') : t('calls.muteVideo')}
        >
          {props.videoMuted ? <VideoOff className="h-6 w-6" /> : <Video className="h-6 w-6" />}
        </button>
        <button
          type="button"
          className={ROUND_BUTTON}
          onClick={() => setSheetOpen(true)}
          aria-label={t('calls.moreActions')}
        >
          <MoreHorizontal className="h-6 w-6" />
        </button>
        <button
          type="button"
          className={clsx(ROUND_BUTTON, 'bg-red-600')}
          disabled={props.callActionsDisabled}
          onClick={() => void actions.hangUp()}
          aria-label={t('calls.endCall')}
        >
          <PhoneOff className="h-6 w-6" />
        </button>
      </div>
      {sheetOpen ? (
        <div className="absolute inset-0 flex items-end bg-black/40" onClick={() => setSheetOpen(false)}>
          <div
            role="dialog"
            aria-label={t('calls.moreActions')}
            className="flex w-full flex-col gap-3 rounded-t-2xl bg-white p-4 text-gray-900 dark:bg-gray-900 dark:text-gray-100"
            onClick={(event) => event.stopPropagation()}
          >
            {props.hasLocalMedia ? (
              <DeviceSelectors devices={props.devices} actions={actions} buttonClass={SHEET_BUTTON} />
            ) : (
              <button type="button" className={SHEET_BUTTON} onClick={props.onEnableMedia}>
                {t('calls.enableMedia')}
              </button>
            )}
            <button
              type="button"
              className={SHEET_BUTTON}
              disabled={props.callActionsDisabled}
              onClick={actions.refreshToken}
            >
              {t('calls.refreshToken')}
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
