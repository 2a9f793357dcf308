import { memo, type ComponentPropsWithoutRef } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import rehypeHighlight from 'rehype-highlight';
import './markdown.css';

type Props = { text: string; className?: string };

const HEADING_SIZES = ['text-xl', 'text-lg', 'text-base', 'text-base', 'text-sm', 'text-sm'] as const;

function heading(level: number) {
  const Heading = ({ children }: ComponentPropsWithoutRef<'h1'>) => (
    <p className={`my-1 font-bold ${HEADING_SIZES[level - 1]}`}>{children}</p>
  );
  Heading.displayName = `MarkdownHeading${level}`;
  return Heading;
}

const components: Components = {
  h1: heading(1),
  h2: heading(2),
  h3: heading(3),
  h4: heading(4),
  h5: heading(5),
  h6: heading(6),
  a: ({ href, children }) => (
    <a href={href} target="_blank" rel="noopener noreferrer" className="underline break-words">
      {children}
    </a>
  ),
  input: ({ type, checked }) =>
    type === 'checkbox' ? (
      <input type="checkbox" checked={Boolean(checked)} readOnly disabled className="mr-1 align-middle" />
    ) : null,
  table: ({ children }) => (
    <div className="my-1 overflow-x-auto">
      <table className="border-collapse text-sm">{children}</table>
    </div>
  ),
  th: ({ children }) => <th className="border border-gray-300 px-2 py-1 text-left dark:border-gray-600">{children}</th>,
  td: ({ children }) => <td className="border border-gray-300 px-2 py-1 dark:border-gray-600">{children}</td>,
  pre: ({ children }) => (
    <pre className="my-1 overflow-x-auto rounded bg-gray-100 p-2 text-xs dark:bg-gray-900">{children}</pre>
  ),
  ul: ({ children, className }) => <ul className={className ?? 'list-disc pl-5'}>{children}</ul>,
  ol: ({ children }) => <ol className="list-decimal pl-5">{children}</ol>,
};

const remarkPlugins = [remarkGfm];
// The default language set is the common one; `detect` stays off, so a
// block without a language (or marked no-highlight) stays plain.
const rehypePlugins = [rehypeHighlight];

/** Message text as Markdown with the GitHub extensions. Raw HTML in the text is dropped, never rendered. */
export const MarkdownText = memo(function MarkdownText({ text, className }: Props) {
  return (
    <div className={className ?? 'zelta-markdown break-words'}>
      <ReactMarkdown skipHtml remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components}>
        {text}
      </ReactMarkdown>
    </div>
  );
});
