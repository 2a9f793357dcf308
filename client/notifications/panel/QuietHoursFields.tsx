import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useNotificationPreferencesStore } from '../preferences/notificationPreferencesStore';
import { SwitchRow } from '../../foundation/settings/screen/controls';

interface TimeFieldProps {
  label: string;
  value: string;
  disabled: boolean;
  onChange: (time: string) => void;
}

function TimeField({ label, value, disabled, onChange }: TimeFieldProps) {
  const id = useId();
  return (
    <div className="flex items-center gap-2 text-sm text-gray-800 dark:text-gray-200">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="time"
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
        className="rounded-md border border-gray-300 bg-white px-2 py-1 disabled:opacity-50 dark:border-gray-700 dark:bg-gray-900"
      />
    </div>
  );
}

/** The quiet-hours switch with its start and end, which are editable only while it is on. */
export function QuietHoursFields() {
  const { t } = useTranslation();
  const prefs = useNotificationPreferencesStore(
    useShallow((s) => ({
      enabled: s.quietHoursEnabled,
      start: s.quietHoursStart,
      end: s.quietHoursEnd,
      setEnabled: s.setQuietHoursEnabled,
      setStart: s.setQuietHoursStart,
      setEnd: s.setQuietHoursEnd,
    })),
  );

  return (
    <div>
      <SwitchRow label={t('notifications.quietHours')} checked={prefs.enabled} onChange={prefs.setEnabled} />
      <div className="flex flex-wrap gap-4 py-2">
        <TimeField
          label={t('notifications.quietStart')}
          value={prefs.start}
          disabled={!prefs.enabled}
          onChange={prefs.setStart}
        />
        <TimeField
          label={t('notifications.quietEnd')}
          value={prefs.end}
          disabled={!prefs.enabled}
          onChange={prefs.setEnd}
        />
      </div>
    </div>
  );
}
