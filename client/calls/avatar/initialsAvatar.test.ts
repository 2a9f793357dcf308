import { describe, expect, it } from 'vitest';
import { gradientPairFor, incomingScreenAvatar, initialsAvatar, nameHash, nameInitials } from './initialsAvatar';

// Expected hashes and pairs were worked out apart from this code (hash * 31 + unit, signed 32 bits).
describe('the generated initials image', () => {
  it.each<[name: string, input: string | null, initials: string, hash: number, pair: [string, string]]>([
    ['one word', 'Alice', 'A', 63350368, ['#f59e0b', '#ea580c']],
    ['two words', 'Ada Lovelace', 'AL', -878886773, ['#f59e0b', '#ea580c']],
    ['a negative hash past 2^31 wraps', 'Mallory', 'M', -1796564926, ['#06b6d4', '#2563eb']],
    ['only the first two words, trimmed', '  bob marley jr  ', 'BM', -151545477, ['#22c55e', '#0ea5e9']],
    ['Cyrillic letters', 'Иван Петров', 'ИП', 1788695809, ['#ec4899', '#a855f7']],
    ['the first pair', 'Jo', 'J', 2405, ['#0ea5e9', '#1d4ed8']],
    ['no name at all is "?"', null, '?', 63, ['#f59e0b', '#ea580c']],
    ['a blank name is "?"', '   ', '?', 63, ['#f59e0b', '#ea580c']],
  ])('%s', (_name, input, initials, hash, pair) => {
    expect(nameInitials(input)).toBe(initials);
    expect(nameHash((input ?? '').trim() || '?')).toBe(hash);
    expect(gradientPairFor(input)).toEqual(pair);
  });

  function svgOf(url: string): Document {
    const prefix = 'data:image/svg+xml;utf8,';
    expect(url.startsWith(prefix)).toBe(true);
    const text = url.slice(prefix.length);
    // Percent-encoded: nothing of the markup is left bare.
    expect(text).not.toMatch(/[<>"# ]/);
    return new DOMParser().parseFromString(decodeURIComponent(text), 'image/svg+xml');
  }

  it('draws the initials in white, bold, centred at the baseline, on a diagonal gradient', () => {
    const svg = svgOf(initialsAvatar('Grace Hopper'));
    const root = svg.documentElement;
    expect([root.getAttribute('width'), root.getAttribute('height')]).toEqual(['200', '200']);
    const gradient = svg.querySelector('linearGradient');
    expect([gradient?.getAttribute('x1'), gradient?.getAttribute('y1')]).toEqual(['0', '0']);
    expect([gradient?.getAttribute('x2'), gradient?.getAttribute('y2')]).toEqual(['1', '1']);
    const stops = [...svg.querySelectorAll('stop')].map((stop) => stop.getAttribute('stop-color'));
    expect(stops).toEqual(['#ec4899', '#a855f7']);
    const text = svg.querySelector('text');
    expect(text?.textContent).toBe('GH');
    expect({
      x: text?.getAttribute('x'),
      y: text?.getAttribute('y'),
      anchor: text?.getAttribute('text-anchor'),
      fill: text?.getAttribute('fill'),
      weight: text?.getAttribute('font-weight'),
      size: text?.getAttribute('font-size'),
      family: text?.getAttribute('font-family'),
    }).toEqual({
      x: '100',
      y: '113',
      anchor: 'middle',
      fill: '#ffffff',
      weight: '700',
      size: '74',
      family: 'Segoe UI, Arial, sans-serif',
    });
  });

  it('keeps markup characters of a name out of the markup', () => {
    expect(svgOf(initialsAvatar('<b> &c')).querySelector('text')?.textContent).toBe('<&');
  });

  it('on the incoming-call screen always uses the first pair', () => {
    const stops = [...svgOf(incomingScreenAvatar('Grace Hopper')).querySelectorAll('stop')];
    expect(stops.map((stop) => stop.getAttribute('stop-color'))).toEqual(['#0ea5e9', '#1d4ed8']);
  });
});
