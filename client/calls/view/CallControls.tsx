// The wide screen's controls under the tiles.
import clsx from 'clsx';
import { useTranslation } from 'react-i18next';
import { DeviceSelectors } from './DeviceSelectors';
import type { CallActions } from './useCallActions';
import type { CallDevices } from './useCallDevices';

export const CONTROL_BUTTON =
  'rounded-lg border border-gray-300 px-3 py-1.5 text-sm hover:bg-gray-100 disabled:opacity-50 dark:border-gray-600 dark:hover:bg-gray-800';

type Props = {
  hasLocalMedia: boolean;
  audioMuted: boolean;
  videoMuted: boolean;
  callActionsDisabled: boolean;
  devices: CallDevices;
  actions: CallActions;
  onEnableMedia(): void;
};

export function CallControls(props: Props) {
  const { t } = useTranslation();
  const { actions } = props;
  return (
    <div className="flex flex-wrap items-end gap-2">
      <button type="button" className={CONTROL_BUTTON} disabled={props.hasLocalMedia} onClick={props.onEnableMedia}>
        {props.hasLocalMedia ? t('calls.mediaReady') : t('calls.enableMedia')}
      </button>
      {props.hasLocalMedia ? (
        <>
          <DeviceSelectors devices={props.devices} actions={actions} buttonClass={CONTROL_BUTTON} />
          <button type="button" className={CONTROL_BUTTON} onClick={actions.toggleAudio}>
            {props.audioMuted ? t('calls.unmuteMic') : t('calls.muteMic')}
          </button>
          <button type="button" className={CONTROL_BUTTON} onClick={actions.toggleVideo}>
            {props.videoMuted ? t('calls.unmuteVideo') : t('calls.muteVideo')}
          </button>
        </>
      ) : null}
      <button
        type="button"
        className={CONTROL_BUTTON}
        disabled={props.callActionsDisabled}
        onClick={actions.refreshToken}
      >
        {t('calls.refreshToken')}
      </button>
      <button
        type="button"
        className={clsx(CONTROL_BUTTON, 'border-red-600 bg-red-600 text-white hover:bg-red-700')}
        disabled={props.callActionsDisabled}
        onClick={() => void actions.hangUp()}
      >
        {t('calls.endCall')}
      </button>
    </div>
  );
}
