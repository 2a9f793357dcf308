// What a page adds to the desktop title bar: the detached workspace window
// names its document there and puts its return button beside the window
// buttons. One page owns the bar at a time; leaving clears what it set.
import type { ReactNode } from 'react';
import { create } from 'zustand';

export interface TitleBarContent {
  title?: string;
  actions?: ReactNode;
}

export const useTitleBarContent = create<TitleBarContent>()(() => ({}));

/** Shows `content` in the title bar; answers the function that takes it away again. */
export function showInTitleBar(content: TitleBarContent): () => void {
  useTitleBarContent.setState(content, true);
  return () => {
    if (useTitleBarContent.getState() === content) useTitleBarContent.setState({}, true);
  };
}
