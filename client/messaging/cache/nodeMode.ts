// The storage-node mode, as the cache's retention reads it. The settings
// store is wired in at start (see startChatCache.ts), so that the cache and
// the stores that use it load without the settings module; until then, and
// for any value that is not a non-empty text, the mode reads "disabled".
let source: () => unknown = () => 'disabled';

export function readNodeModeFrom(read: () => unknown): void {
  source = read;
}

export function currentNodeMode(): string {
  try {
    const mode = source();
    return typeof mode === 'string' && mode !== '' ? mode : 'disabled';
  } catch {
    return 'disabled';
  }
}
