import { useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Outlet, useLocation, useNavigate } from 'react-router-dom';
import { Menu, Search, X } from 'lucide-react';
import clsx from 'clsx';
import { BELOW_TITLE_BAR, PAGE_MIN_HEIGHT } from '../chrome';
import { APP_LANGUAGES, type AppLanguage } from '../i18n';
import { useSettingsStore } from '../settings';
import { PublicLink } from './PublicLink';
import { withLang } from './publicLang';
import { usePublicLangRule } from './usePublicLangRule';

const LANGUAGE_LABELS: Record<AppLanguage, string> = { ru: 'RU', ua: 'UA', en: 'EN' };

function LanguageSwitch() {
  const { t } = useTranslation();
  const language = useSettingsStore((s) => s.language);
  const setLanguage = useSettingsStore((s) => s.setLanguage);
  const { pathname, search, hash } = useLocation();
  const navigate = useNavigate();

  const choose = (next: AppLanguage) => {
    setLanguage(next);
    navigate(withLang(`${pathname}${search}${hash}`, next), { replace: true });
  };

  return (
    <div
      role="group"
      aria-label={t('public.layout.language', 'Language')}
      className="flex overflow-hidden rounded-md border border-gray-300 dark:border-gray-700"
    >
      {APP_LANGUAGES.map((code) => (
        <button
          key={code}
          type="button"
          aria-pressed={code === language}
          onClick={() => choose(code)}
          className={clsx(
            'px-2 py-1 text-xs font-semibold',
            code === language
              ? 'bg-indigo-600 text-white'
              : 'text-gray-700 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800',
          )}
        >
          {LANGUAGE_LABELS[code]}
        </button>
      ))}
    </div>
  );
}

function SearchBox({ onDone }: { onDone?: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [text, setText] = useState('');

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const query = text.trim();
    if (!query) return;
    navigate(`/products?q=${encodeURIComponent(query)}`);
    onDone?.();
  };

  return (
    <form
      role="search"
      onSubmit={submit}
      className="flex items-center gap-1 rounded-md border border-gray-300 px-2 dark:border-gray-700"
    >
      <Search aria-hidden className="h-4 w-4 text-gray-400" />
      <input
        type="search"
        value={text}
        onChange={(event) => setText(event.target.value)}
        placeholder={t('public.layout.searchPlaceholder', 'Search products')}
        aria-label={t('public.layout.search', 'Search')}
        className="w-full bg-transparent py-1 text-sm text-gray-900 outline-none dark:text-gray-100"
      />
    </form>
  );
}

const NAV_LINK =
  'text-sm font-medium text-gray-700 hover:text-indigo-600 dark:text-gray-300 dark:hover:text-indigo-400';

function HeaderItems({ onNavigate }: { onNavigate?: () => void }) {
  const { t } = useTranslation();
  return (
    <>
      <PublicLink to="/catalog" className={NAV_LINK} onClick={onNavigate}>
        {t('public.layout.catalog', 'Catalog')}
      </PublicLink>
      <PublicLink to="/bots" className={NAV_LINK} onClick={onNavigate}>
        {t('public.layout.bots', 'Bots')}
      </PublicLink>
      <SearchBox onDone={onNavigate} />
      <LanguageSwitch />
      <PublicLink to="/login" className={NAV_LINK} onClick={onNavigate}>
        {t('public.layout.login', 'Login')}
      </PublicLink>
      <PublicLink
        to="/register"
        className="rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700"
        onClick={onNavigate}
      >
        {t('public.layout.register', 'Register')}
      </PublicLink>
    </>
  );
}

type Props = { children?: ReactNode };

/** Frame of the public pages (and of adaptive pages for signed-out visitors). */
export function PublicLayout({ children }: Props) {
  const { t } = useTranslation();
  const [menuOpen, setMenuOpen] = useState(false);
  usePublicLangRule();

  return (
    <div className={clsx(PAGE_MIN_HEIGHT, 'bg-white text-gray-900 dark:bg-gray-950 dark:text-gray-100')}>
      <header
        className={clsx(
          BELOW_TITLE_BAR,
          'sticky z-30 border-b border-gray-200 bg-white/95 backdrop-blur dark:border-gray-800 dark:bg-gray-950/95',
        )}
      >
        <div className="mx-auto flex max-w-6xl items-center gap-4 px-4 py-3">
          <PublicLink to="/" className="text-lg font-bold text-indigo-600 dark:text-indigo-400">
            {t('public.layout.brand', 'Zelta Marketplace')}
          </PublicLink>
          <nav className="ml-auto hidden items-center gap-4 md:flex">
            <HeaderItems />
          </nav>
          <button
            type="button"
            className="ml-auto rounded-md p-2 text-gray-700 hover:bg-gray-100 md:hidden dark:text-gray-300 dark:hover:bg-gray-800"
            aria-expanded={menuOpen}
            aria-label={t('public.layout.menu', 'Menu')}
            onClick={() => setMenuOpen((open) => !open)}
          >
            {menuOpen ? <X aria-hidden className="h-5 w-5" /> : <Menu aria-hidden className="h-5 w-5" />}
          </button>
        </div>
        {menuOpen && (
          <nav className="flex flex-col gap-3 border-t border-gray-200 px-4 py-3 md:hidden dark:border-gray-800">
            <HeaderItems onNavigate={() => setMenuOpen(false)} />
          </nav>
        )}
      </header>
      <main>{children ?? <Outlet />}</main>
    </div>
  );
}
