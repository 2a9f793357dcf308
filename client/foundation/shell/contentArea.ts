// The signed-in shell's content area can be taken over by a subsystem (the
// desktop workspace of panes and tabs). The shell draws the registered
// component around the routed screen; it decides itself, per address and
// runtime, whether to show the screen alone.
import type { ComponentType, ReactNode } from 'react';

export type ContentAreaComponent = ComponentType<{ children: ReactNode }>;

let contentArea: ContentAreaComponent | null = null;

/** Sets the component that frames the routed screen; a later call replaces the earlier one. */
export function registerContentArea(component: ContentAreaComponent): void {
  contentArea = component;
}

/** The registered content area, or null when the screen is shown alone. */
export function registeredContentArea(): ContentAreaComponent | null {
  return contentArea;
}
