import { lazy, Suspense } from 'react';

// The Markdown renderer and its highlighter are the largest part of the chat
// screen; they load with the first message that needs them, and the text
// shows plain until then.
const MarkdownText = lazy(() => import('./MarkdownText').then((m) => ({ default: m.MarkdownText })));

export function LazyMarkdownText({ text }: { text: string }) {
  return (
    <Suspense fallback={<p className="whitespace-pre-wrap break-words">{text}</p>}>
      <MarkdownText text={text} />
    </Suspense>
  );
}
