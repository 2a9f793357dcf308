import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { MarkdownText } from './MarkdownText';

afterEach(cleanup);

function draw(text: string): HTMLElement {
  return render(<MarkdownText text={text} />).container;
}

describe('MarkdownText', () => {
  it('drops raw HTML instead of rendering it', () => {
    const root = draw('**hi** <b>bold</b> <img src=x onerror="alert(1)"> <script>alert(1)</script>');
    expect(root.querySelector('strong')?.textContent).toBe('hi');
    expect(root.querySelector('b, img, script')).toBeNull();
  });

  it.each<[string, string]>([
    ['a Markdown link', '[docs](https://example.org/docs)'],
    ['an autolink', 'visit https://example.org/docs today'],
  ])('opens %s in a new tab without referrer', (_name, text) => {
    const link = draw(text).querySelector('a');
    expect(link?.getAttribute('href')).toBe('https://example.org/docs');
    expect(link?.getAttribute('target')).toBe('_blank');
    expect(link?.getAttribute('rel')).toContain('noreferrer');
  });

  it('neutralises a script link', () => {
    const link = draw('[click](javascript:alert(1))').querySelector('a');
    expect(link?.getAttribute('href') ?? '').not.toMatch(/javascript:/i);
  });

  it('draws headings as bold paragraphs', () => {
    const root = draw('# Title\n\n###### Small');
    expect(root.querySelector('h1, h6')).toBeNull();
    expect(Array.from(root.querySelectorAll('p.font-bold'), (p) => p.textContent)).toEqual(['Title', 'Small']);
  });

  it('renders task boxes read-only', () => {
    const boxes = draw('- [x] done\n- [ ] open').querySelectorAll<HTMLInputElement>('input[type="checkbox"]');
    expect(Array.from(boxes, (box) => [box.checked, box.disabled || box.readOnly])).toEqual([
      [true, true],
      [false, true],
    ]);
  });

  it('renders tables and strikethrough', () => {
    const root = draw('| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~');
    expect(root.querySelectorAll('td')).toHaveLength(2);
    expect(root.querySelector('del')?.textContent).toBe('old');
  });

  it.each<[string, string, boolean]>([
    ['a named language', '```python\ndef f(): return 1\n```', true],
    ['no language', '```\ndef f(): return 1\n```', false],
    ['no-highlight', '```no-highlight\ndef f(): return 1\n```', false],
    ['an unknown language', '```klingon\nqapla\n```', false],
  ])('code with %s is highlighted: %s', (_name, text, highlighted) => {
    const code = draw(text).querySelector('pre code');
    expect(code).not.toBeNull();
    expect(code?.querySelector('[class^="hljs-"]') !== null).toBe(highlighted);
  });
});
