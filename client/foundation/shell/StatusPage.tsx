import type { ReactNode } from 'react';
import clsx from 'clsx';

type Props = {
  code: '404' | '500';
  title: string;
  message: string;
  children: ReactNode;
};

/** The frame of the not-found and server-error pages: a large code, a title and a message. */
export function StatusPage({ code, title, message, children }: Props) {
  return (
    <section className="mx-auto flex max-w-lg flex-col items-center gap-4 px-6 py-16 text-center">
      <p
        className={clsx(
          'text-7xl font-bold',
          code === '404' ? 'text-indigo-600 dark:text-indigo-400' : 'text-red-600 dark:text-red-400',
        )}
      >
        {code}
      </p>
      <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">{title}</h1>
      <p className="text-gray-600 dark:text-gray-400">{message}</p>
      {children}
    </section>
  );
}
