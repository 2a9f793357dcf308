import type { ComponentProps } from 'react';
import { Link } from 'react-router-dom';
import { useSettingsStore } from '../settings';
import { withLang } from './publicLang';

type Props = Omit<ComponentProps<typeof Link>, 'to'> & { to: string };

/** A link inside public pages: carries the current `lang`. */
export function PublicLink({ to, ...rest }: Props) {
  const language = useSettingsStore((s) => s.language);
  return <Link to={withLang(to, language)} {...rest} />;
}
