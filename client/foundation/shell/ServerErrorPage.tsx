import { useTranslation } from 'react-i18next';
import { House, RotateCw } from 'lucide-react';
import { Button, ButtonLink } from './buttons';
import { StatusPage } from './StatusPage';

export function ServerErrorPage() {
  const { t } = useTranslation();
  return (
    <StatusPage
      code="500"
      title={t('error.serverError', 'Server Error')}
      message={t('error.somethingWrong', 'Something went wrong on our side. Please try again in a moment.')}
    >
      <p className="font-mono text-xs text-gray-500 dark:text-gray-500">Error: SERVER_INTERNAL_ERROR_#50001</p>
      <div className="flex flex-wrap justify-center gap-3">
        <Button icon={RotateCw} onClick={() => window.location.reload()}>
          {t('error.retry', 'Try Again')}
        </Button>
        <ButtonLink to="/" variant="secondary" icon={House}>
          {t('error.goHome', 'Go Home')}
        </ButtonLink>
      </div>
    </StatusPage>
  );
}
