import { useState } from 'react';
import { detectRuntime, type RuntimeKind } from './detectRuntime';

export interface RuntimeFlags {
  platform: RuntimeKind;
  isWeb: boolean;
  isDesktop: boolean;
  isMobile: boolean;
  isAndroid: boolean;
  isIOS: boolean;
}

export function runtimeFlags(platform: RuntimeKind): RuntimeFlags {
  return {
    platform,
    isWeb: platform === 'web',
    isDesktop: platform === 'desktop',
    isMobile: platform === 'mobile-android' || platform === 'mobile-ios',
    isAndroid: platform === 'mobile-android',
    isIOS: platform === 'mobile-ios',
  };
}

/** The runtime flags, computed once when the component mounts. */
export function useRuntime(): RuntimeFlags {
  const [flags] = useState(() => runtimeFlags(detectRuntime()));
  return flags;
}
