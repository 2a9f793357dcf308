// App version, network and battery information for the runtime.
import { detectRuntime, type RuntimeKind } from '../runtime/detectRuntime';
import { mobilePlugin } from '../runtime/mobileHost';
import { invokeHost } from './hostBridge';

export interface RuntimeAppInfo {
  platform: RuntimeKind;
  version: string | null;
  buildNumber: string | null;
  packageName: string | null;
}

interface AppInfoPlugin {
  getInfo(): Promise<{ version?: unknown; buildNumber?: unknown; packageName?: unknown }>;
}

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);

export async function getRuntimeAppInfo(): Promise<RuntimeAppInfo> {
  const platform = detectRuntime();
  const unknown: RuntimeAppInfo = { platform, version: null, buildNumber: null, packageName: null };
  try {
    if (platform === 'desktop') {
      return { ...unknown, version: text(await invokeHost('plugin:app|version')) };
    }
    if (platform === 'mobile-android') {
      const plugin = mobilePlugin<AppInfoPlugin>('ZeltaAppInfo');
      if (!plugin) return unknown;
      const info = await plugin.getInfo();
      return {
        platform,
        version: text(info.version),
        buildNumber: text(info.buildNumber),
        packageName: text(info.packageName),
      };
    }
  } catch (error) {
    console.warn('[AppInfo] Failed to read app information:', error);
  }
  return unknown;
}

export type NetworkType = 'wifi' | 'ethernet' | 'cellular' | 'unknown';

export interface NetworkInfo {
  type: NetworkType;
  effectiveType: string | null;
  downlink: number | null;
}

export interface BatteryInfo {
  charging: boolean | null;
  level: number | null;
}

interface NetworkInformationLike {
  type?: string;
  effectiveType?: string;
  downlink?: number;
}

interface BatteryManagerLike {
  charging: boolean;
  level: number;
}

type NavigatorWithDeviceInfo = Navigator & {
  connection?: NetworkInformationLike;
  getBattery?: () => Promise<BatteryManagerLike>;
};

function networkType(connection: NetworkInformationLike): NetworkType {
  const type = connection.type?.toLowerCase() ?? '';
  if (type.includes('wifi')) return 'wifi';
  if (type.includes('ethernet')) return 'ethernet';
  if (type.includes('cellular') || type.includes('mobile')) return 'cellular';
  if (/^(2g|3g|4g|5g)$/.test(connection.effectiveType ?? '')) return 'cellular';
  return 'unknown';
}

export function getNetworkInfo(): NetworkInfo {
  const connection = typeof navigator === 'undefined' ? undefined : (navigator as NavigatorWithDeviceInfo).connection;
  if (!connection) return { type: 'unknown', effectiveType: null, downlink: null };
  return {
    type: networkType(connection),
    effectiveType: connection.effectiveType ?? null,
    downlink: typeof connection.downlink === 'number' ? connection.downlink : null,
  };
}

export async function getBatteryInfo(): Promise<BatteryInfo> {
  const getBattery = typeof navigator === 'undefined' ? undefined : (navigator as NavigatorWithDeviceInfo).getBattery;
  if (!getBattery) return { charging: null, level: null };
  try {
    const battery = await getBattery.call(navigator);
    return { charging: battery.charging, level: battery.level };
  } catch {
    return { charging: null, level: null };
  }
}
