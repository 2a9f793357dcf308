// The picture of a caller who has none: their initials in white on a diagonal
// gradient, as an SVG data URL. The gradient follows from the name, so one
// caller always gets the same colours.

export const GRADIENT_PAIRS: readonly (readonly [string, string])[] = [
  ['#0ea5e9', '#1d4ed8'],
  ['#06b6d4', '#2563eb'],
  ['#22c55e', '#0ea5e9'],
  ['#f59e0b', '#ea580c'],
  ['#ec4899', '#a855f7'],
];

/** The trimmed name, or "?" when there is none. */
function shownName(name: string | null | undefined): string {
  return (name ?? '').trim() || '?';
}

/** The upper-cased first letters of the first two words, or "?". */
export function nameInitials(name: string | null | undefined): string {
  const words = shownName(name).split(/\s+/).filter(Boolean);
  const initials = words
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? '')
    .join('')
    .toUpperCase();
  return initials || '?';
}

/** hash = hash * 31 + unit over the UTF-16 code units, kept to signed 32 bits. */
export function nameHash(name: string): number {
  let hash = 0;
  for (let index = 0; index < name.length; index += 1) {
    hash = (Math.imul(hash, 31) + name.charCodeAt(index)) | 0;
  }
  return hash;
}

export function gradientPairFor(name: string | null | undefined): readonly [string, string] {
  return GRADIENT_PAIRS[Math.abs(nameHash(shownName(name))) % GRADIENT_PAIRS.length];
}

function escapeXml(text: string): string {
  return text.replace(/[&<>"']/g, (char) => `&#${char.charCodeAt(0)};`);
}

export function initialsSvg(initials: string, [from, to]: readonly [string, string]): string {
  return (
    '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 200 200">' +
    '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">' +
    `<stop offset="0%" stop-color="${from}"/><stop offset="100%" stop-color="${to}"/>` +
    '</linearGradient></defs>' +
    '<rect width="200" height="200" fill="url(#g)"/>' +
    '<text x="100" y="113" text-anchor="middle" fill="#ffffff" font-family="Segoe UI, Arial, sans-serif" ' +
    `font-size="74" font-weight="700">${escapeXml(initials)}</text>` +
    '</svg>'
  );
}

function dataUrl(svg: string): string {
  return `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
}

/** The generated picture for a display name, in the name's own gradient. */
export function initialsAvatar(name: string | null | undefined): string {
  return dataUrl(initialsSvg(nameInitials(name), gradientPairFor(name)));
}

/** The incoming-call screen's variant: always the first gradient. */
export function incomingScreenAvatar(name: string | null | undefined): string {
  return dataUrl(initialsSvg(nameInitials(name), GRADIENT_PAIRS[0]));
}
