import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router-dom';
import { ArrowLeft, House, LifeBuoy, MessageCircle, Settings } from 'lucide-react';
import { Button, ButtonLink } from './buttons';
import { StatusPage } from './StatusPage';

const HELP_LINKS = [
  { to: '/chats', icon: MessageCircle, key: 'notFound.helpChats', defaultText: 'Open your chats' },
  { to: '/settings', icon: Settings, key: 'notFound.helpSettings', defaultText: 'Settings and help' },
] as const;

export function NotFoundPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <StatusPage
      code="404"
      title={t('notFound.title', 'Page Not Found')}
      message={t('notFound.message', 'The page you are looking for does not exist or has been moved.')}
    >
      <div className="flex flex-wrap justify-center gap-3">
        <ButtonLink to="/" icon={House}>
          {t('notFound.goHome', 'Go Home')}
        </ButtonLink>
        <Button variant="secondary" icon={ArrowLeft} onClick={() => navigate(-1)}>
          {t('notFound.goBack', 'Go Back')}
        </Button>
      </div>
      <div className="mt-4 w-full rounded-lg border border-gray-200 p-4 text-left dark:border-gray-800">
        <h2 className="mb-2 flex items-center gap-2 font-medium text-gray-900 dark:text-gray-100">
          <LifeBuoy aria-hidden className="h-4 w-4" />
          {t('notFound.mayHelp', 'These may help')}
        </h2>
        <ul className="space-y-1 text-sm">
          {HELP_LINKS.map(({ to, icon: Icon, key, defaultText }) => (
            <li key={to}>
              <Link
                to={to}
                className="inline-flex items-center gap-2 text-indigo-600 hover:underline dark:text-indigo-400"
              >
                <Icon aria-hidden className="h-4 w-4" />
                {t(key, defaultText)}
              </Link>
            </li>
          ))}
          <li className="text-gray-600 dark:text-gray-400">
            {t('notFound.helpSupport', 'If you followed a link inside the app, tell us about it in the support chat.')}
          </li>
        </ul>
      </div>
    </StatusPage>
  );
}
