import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { useCoarsePointer } from '../../components/useCoarsePointer';

export const GESTURE_HINT_KEY = 'chat-gestures-onboarding-seen';

function readHintSeen(): boolean {
  try {
    return localStorage.getItem(GESTURE_HINT_KEY) === '1';
  } catch {
    return true;
  }
}

/** On touch screens, the line explaining the bubble gestures until it is dismissed for good. */
export function GestureHint() {
  const { t } = useTranslation();
  const touch = useCoarsePointer();
  const [hintSeen, setHintSeen] = useState(readHintSeen);
  if (!touch || hintSeen) return null;

  const dismiss = () => {
    setHintSeen(true);
    try {
      localStorage.setItem(GESTURE_HINT_KEY, '1');
    } catch {
      // Unavailable storage: the hint comes back next time.
    }
  };

  return (
    <div className="flex items-center gap-2 bg-blue-50 px-3 py-1.5 text-xs text-blue-800 dark:bg-blue-950/50 dark:text-blue-200">
      <span className="flex-1">
        {t('chat.gestureHint', 'Свайп вправо — ответ, свайп влево — редактировать, long-press — меню действий.')}
      </span>
      <button type="button" aria-label={t('common.close', 'Close')} onClick={dismiss} className="rounded p-1">
        <X aria-hidden className="h-3 w-3" />
      </button>
    </div>
  );
}
