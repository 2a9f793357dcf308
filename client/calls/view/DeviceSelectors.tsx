// Camera, microphone and speaker pickers, shown only where there is a choice.
import { useTranslation } from 'react-i18next';
import type { CallActions } from './useCallActions';
import type { CallDevices } from './useCallDevices';

type PickerProps = {
  label: string;
  devices: readonly MediaDeviceInfo[];
  value: string;
  onChange(deviceId: string): void;
};

function DevicePicker({ label, devices, value, onChange }: PickerProps) {
  const { t } = useTranslation();
  return (
    <label className="flex flex-col gap-1 text-xs text-gray-600 dark:text-gray-300">
      {label}
      <select
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className="rounded-lg border border-gray-300 bg-white px-2 py-1 text-sm text-gray-900 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
      >
        {devices.map((device, index) => (
          <option key={device.deviceId || index} value={device.deviceId}>
            {device.label || t('calls.defaultDevice')}
          </option>
        ))}
      </select>
    </label>
  );
}

type Props = {
  devices: CallDevices;
  actions: Pick<CallActions, 'selectCamera' | 'selectMicrophone' | 'selectOutput' | 'switchCamera'>;
  buttonClass: string;
};

export function DeviceSelectors({ devices, actions, buttonClass }: Props) {
  const { t } = useTranslation();
  const { lists, selection, flags } = devices;
  return (
    <>
      {lists.videoInputs.length > 1 ? (
        <>
          <DevicePicker
            label={t('calls.camera')}
            devices={lists.videoInputs}
            value={selection.camera}
            onChange={actions.selectCamera}
          />
          <button type="button" className={buttonClass} onClick={actions.switchCamera}>
            {t('calls.switchCamera')}
          </button>
        </>
      ) : null}
      {lists.audioInputs.length > 1 ? (
        <DevicePicker
          label={t('calls.microphone')}
          devices={lists.audioInputs}
          value={selection.microphone}
          onChange={actions.selectMicrophone}
        />
      ) : null}
      {flags.canSelectOutput && lists.audioOutputs.length > 0 ? (
        <DevicePicker
          label={t('calls.audioOutput')}
          devices={lists.audioOutputs}
          value={selection.output}
          onChange={actions.selectOutput}
        />
      ) : null}
    </>
  );
}
