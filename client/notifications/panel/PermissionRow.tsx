import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { browserNotificationApi, ensureNotificationPermission } from '../permission/ensureNotificationPermission';
import {
  PERMISSION_STATUS_KEYS,
  permissionStatusOf,
  statusAfterRequest,
  type PermissionStatus,
} from '../permission/permissionStatus';

/** The permission state and the button that asks for it, showing the state it answers. */
export function PermissionRow() {
  const { t } = useTranslation();
  const [status, setStatus] = useState<PermissionStatus>(() => permissionStatusOf(browserNotificationApi()));
  const [asking, setAsking] = useState(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const ask = () => {
    setAsking(true);
    void ensureNotificationPermission().then((answer) => {
      if (!mounted.current) return;
      setStatus((before) => statusAfterRequest(before, answer));
      setAsking(false);
    });
  };

  return (
    <div className="flex flex-wrap items-center justify-between gap-3 py-2">
      <p role="status" data-status={status} className="text-sm text-gray-800 dark:text-gray-200">
        {t('notifications.permission.state', { state: t(PERMISSION_STATUS_KEYS[status]) })}
      </p>
      <button
        type="button"
        disabled={asking}
        onClick={ask}
        className="rounded-md border border-gray-300 px-3 py-1.5 text-sm font-medium text-gray-800 hover:bg-gray-100 disabled:opacity-50 dark:border-gray-700 dark:text-gray-200 dark:hover:bg-gray-800"
      >
        {t('notifications.permission.enable')}
      </button>
    </div>
  );
}
