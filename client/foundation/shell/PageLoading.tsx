import clsx from 'clsx';
import { PAGE_MIN_HEIGHT } from '../chrome';

/** The whole page while a screen's module is being fetched. */
export function PageLoading() {
  return (
    <div
      role="status"
      className={clsx(
        PAGE_MIN_HEIGHT,
        'flex items-center justify-center bg-white text-sm text-gray-500 dark:bg-gray-950 dark:text-gray-400',
      )}
    >
      Loading page...
    </div>
  );
}
