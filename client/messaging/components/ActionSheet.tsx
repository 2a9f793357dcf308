import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import clsx from 'clsx';

export type TranslationView = 'none' | 'loading' | 'shown' | 'kept';

export type SheetAction = 'reply' | 'forward' | 'share' | 'translate' | 'edit' | 'delete';

export interface SheetOptions {
  isOwn: boolean;
  forwardable: boolean;
  shareable: boolean;
  translatable: boolean;
}

/** The sheet's entries in order; "Отмена" closes it and is always last. */
export function sheetActions({ isOwn, forwardable, shareable, translatable }: SheetOptions): SheetAction[] {
  const actions: SheetAction[] = ['reply'];
  if (forwardable) actions.push('forward');
  if (shareable) actions.push('share');
  if (translatable) actions.push('translate');
  if (isOwn) actions.push('edit', 'delete');
  return actions;
}

export const SHEET_CLOSE_MS = 220;

type Props = SheetOptions & {
  translation: TranslationView;
  sharing: boolean;
  onAction: (action: SheetAction) => void;
  onClose: () => void;
};

/** The message's action sheet (long press or "More actions"); closing slides it away for 220 ms. */
export function ActionSheet({ translation, sharing, onAction, onClose, ...options }: Props) {
  const { t } = useTranslation();
  const [closing, setClosing] = useState(false);

  useEffect(() => {
    if (!closing) return;
    const timer = setTimeout(onClose, SHEET_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [closing, onClose]);

  const label = (action: SheetAction): string => {
    switch (action) {
      case 'reply':
        return t('chat.actions.reply', 'Ответить');
      case 'forward':
        return t('chat.actions.forward', 'Переслать');
      case 'share':
        return sharing ? t('chat.actions.sharing', 'Подготавливаем ссылку...') : t('chat.actions.share', 'Поделиться');
      case 'translate':
        switch (translation) {
          case 'loading':
            return t('chat.translation.loading', 'Translating...');
          case 'shown':
            return t('chat.translation.hide', 'Hide translation');
          case 'kept':
            return t('chat.translation.show', 'Show translation');
          case 'none':
            return t('chat.translation.translate', 'Translate');
        }
        return '';
      case 'edit':
        return t('chat.actions.edit', 'Редактировать');
      case 'delete':
        return t('chat.actions.delete', 'Удалить');
    }
  };

  const choose = (action: SheetAction) => {
    onAction(action);
    setClosing(true);
  };

  return (
    <div
      className="fixed inset-0 z-40 flex items-end justify-center bg-black/40"
      onClick={(event) => event.target === event.currentTarget && setClosing(true)}
    >
      <div
        role="menu"
        aria-label={t('chat.moreActions', 'More actions')}
        className={clsx(
          'w-full max-w-md rounded-t-2xl bg-white p-2 shadow-xl transition-transform duration-200 dark:bg-gray-900',
          closing ? 'translate-y-full' : 'translate-y-0',
        )}
      >
        {sheetActions(options).map((action) => (
          <button
            key={action}
            type="button"
            role="menuitem"
            disabled={(action === 'share' && sharing) || (action === 'translate' && translation === 'loading')}
            onClick={() => choose(action)}
            className={clsx(
              'block w-full rounded-lg px-4 py-3 text-left text-base hover:bg-gray-100 disabled:opacity-60 dark:hover:bg-gray-800',
              action === 'delete' ? 'text-red-600' : 'text-gray-900 dark:text-gray-100',
            )}
          >
            {label(action)}
          </button>
        ))}
        <button
          type="button"
          role="menuitem"
          onClick={() => setClosing(true)}
          className="mt-1 block w-full rounded-lg px-4 py-3 text-center font-medium text-gray-600 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800"
        >
          {t('chat.actions.cancel', 'Отмена')}
        </button>
      </div>
    </div>
  );
}
