// Sizes of a page inside the desktop window, whose own title bar takes the
// top of the window (see WindowFrame). The frame sets `--title-bar-height`;
// without it (the web runtime) these are plain viewport sizes.

export const TITLE_BAR_HEIGHT_PROPERTY = '--title-bar-height';
/** The title bar's height (`h-9`). */
export const TITLE_BAR_HEIGHT = '2.25rem';

// Whole class names, so that Tailwind finds them in the source.
/** A page exactly as tall as the window below the title bar. */
export const PAGE_HEIGHT = 'h-[calc(100vh_-_var(--title-bar-height,0px))]';
/** A page at least as tall as the window below the title bar. */
export const PAGE_MIN_HEIGHT = 'min-h-[calc(100vh_-_var(--title-bar-height,0px))]';
/** Where sticky and fixed page parts start: just below the title bar. */
export const BELOW_TITLE_BAR = 'top-[var(--title-bar-height,0px)]';
