import type { ComponentType } from 'react';
import type { RuntimeKind } from '../../foundation/runtime';
import type { LocalChatCache } from '../../messaging';
import { NodeModeSection } from './NodeModeSection';
import { NodeReadinessPanel } from './NodeReadinessPanel';

export interface NodeSettingsPanelProps {
  cache: LocalChatCache;
  runtime: RuntimeKind;
}

/** The storage-node part of the settings screen: the mode, then what this device can do with it. */
export function NodeSettingsPanel({ cache, runtime }: NodeSettingsPanelProps) {
  return (
    <div className="flex flex-col gap-4">
      <NodeModeSection runtime={runtime} />
      <NodeReadinessPanel cache={cache} runtime={runtime} />
    </div>
  );
}

/** The panel bound to the page's cache and runtime, as the settings screen renders it (without props). */
export function bindNodeSettingsPanel(cache: LocalChatCache, runtime: RuntimeKind): ComponentType {
  return function ZeltaNodeSettings() {
    return <NodeSettingsPanel cache={cache} runtime={runtime} />;
  };
}
