/** The whole page while a screen's module is being fetched. */
export function PageLoading() {
  return (
    <div
      role="status"
      className="flex min-h-screen items-center justify-center bg-white text-sm text-gray-500 dark:bg-gray-950 dark:text-gray-400"
    >
      Loading page...
    </div>
  );
}
