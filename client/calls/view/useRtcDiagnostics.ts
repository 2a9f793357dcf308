// Samples the peer connection's statistics about once a second for the
// desktop diagnostics block.
import { useEffect, useState } from 'react';
import { TURN_URLS } from '../../foundation/config';
import { emptyDiagnostics, summariseStats, type RtcDiagnostics } from './rtcDiagnostics';

export const DIAGNOSTICS_INTERVAL_MS = 1000;

export function useRtcDiagnostics(pc: RTCPeerConnection | null, enabled: boolean): RtcDiagnostics {
  const turnConfigured = TURN_URLS.length > 0;
  const [diagnostics, setDiagnostics] = useState(() => emptyDiagnostics(turnConfigured));

  useEffect(() => {
    if (!enabled || !pc) {
      setDiagnostics(emptyDiagnostics(turnConfigured));
      return;
    }
    let live = true;
    const sample = async () => {
      try {
        const report = await pc.getStats();
        const stats: Record<string, unknown>[] = [];
        report.forEach((stat: Record<string, unknown>) => stats.push(stat));
        if (live) setDiagnostics(summariseStats(stats, pc.signalingState, turnConfigured, Date.now()));
      } catch (error) {
        console.warn('Failed to sample RTC statistics:', error);
      }
    };
    void sample();
    const timer = setInterval(() => void sample(), DIAGNOSTICS_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [pc, enabled, turnConfigured]);

  return diagnostics;
}
