import { useTranslation } from 'react-i18next';
import { typingLine } from '../threadRules';

type Props = {
  assistantThinking: boolean;
  /** Names of the members typing now. */
  typingNames: readonly string[];
};

/** Under the messages: the assistant thinking, and who is typing. */
export function TypingLines({ assistantThinking, typingNames }: Props) {
  const { t } = useTranslation();
  return (
    <>
      {assistantThinking ? (
        <p className="px-4 py-1 text-xs italic text-gray-500">{t('chat.aiThinking', 'ИИ обдумывает ответ...')}</p>
      ) : null}
      {typingNames.length > 0 ? (
        <p className="px-4 py-1 text-xs italic text-gray-500" aria-live="polite">
          {typingLine(typingNames, t('chat.userTyping', 'печатает'), t('chat.usersTyping', 'печатают'))}
        </p>
      ) : null}
    </>
  );
}
