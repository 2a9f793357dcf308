import { useTranslation } from 'react-i18next';
import { Construction } from 'lucide-react';
import { useWorkNamespace } from '../i18n';
import type { SectionTitle } from './routeTable';

type Translate = (key: string, defaultText: string, values?: Record<string, string>) => string;
type Props = { title: SectionTitle };

function SectionBody({ title, t }: Props & { t: Translate }) {
  const section = t(title.key, title.defaultText);
  return (
    <section className="mx-auto flex max-w-xl flex-col items-center gap-3 px-6 py-16 text-center">
      <Construction aria-hidden className="h-10 w-10 text-gray-400 dark:text-gray-500" />
      <h1 className="text-xl font-semibold text-gray-900 dark:text-gray-100">{section}</h1>
      <p className="font-medium text-gray-700 dark:text-gray-300">
        {t('common.unavailableTitle', '{{section}} is not available yet', { section })}
      </p>
      <p className="text-sm text-gray-500 dark:text-gray-400">
        {t(
          'common.unavailableMessage',
          'This section has not been released in this version of the app. Please check back after the next update.',
        )}
      </p>
    </section>
  );
}

function TranslationSection({ title }: Props) {
  const { t } = useTranslation();
  return <SectionBody title={title} t={(key, defaultText, values) => t(key, defaultText, values ?? {})} />;
}

function WorkSection({ title }: Props) {
  const { t } = useWorkNamespace();
  return <SectionBody title={title} t={(key, defaultText, values) => t(key, defaultText, values ?? {})} />;
}

/** Stands in for a screen whose module is not part of this version of the client. */
export function SectionUnavailable({ title }: Props) {
  return title.namespace === 'work' ? <WorkSection title={title} /> : <TranslationSection title={title} />;
}
