// The desktop diagnostics block's figures, read from a peer connection's
// statistics: the selected candidate pair and its two candidates.

export const UNSET = '-';

export interface RtcDiagnostics {
  transport: string;
  turnConfigured: boolean;
  candidatePairState: string;
  signalingState: string;
  localCandidateType: string;
  localProtocol: string;
  remoteCandidateType: string;
  remoteProtocol: string;
  roundTripMs: string;
  relayProtocol: string;
  outgoingKbps: string;
  bytesSent: string;
  bytesReceived: string;
  sampledAt: number | null;
}

export function emptyDiagnostics(turnConfigured: boolean): RtcDiagnostics {
  return {
    transport: 'UNKNOWN',
    turnConfigured,
    candidatePairState: UNSET,
    signalingState: UNSET,
    localCandidateType: UNSET,
    localProtocol: UNSET,
    remoteCandidateType: UNSET,
    remoteProtocol: UNSET,
    roundTripMs: UNSET,
    relayProtocol: UNSET,
    outgoingKbps: UNSET,
    bytesSent: UNSET,
    bytesReceived: UNSET,
    sampledAt: null,
  };
}

type Stat = Record<string, unknown> & { id?: string; type?: string };

function field(stat: Stat | undefined, name: string): string {
  const value = stat?.[name];
  return typeof value === 'string' && value !== '' ? value : typeof value === 'number' ? String(value) : UNSET;
}

function number(stat: Stat | undefined, name: string): number | null {
  const value = stat?.[name];
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** The pair the transport reports as selected, else a nominated pair that succeeded. */
function selectedPair(stats: readonly Stat[]): Stat | undefined {
  const byId = new Map(stats.map((stat) => [stat.id, stat]));
  for (const stat of stats) {
    if (stat.type === 'transport' && typeof stat.selectedCandidatePairId === 'string') {
      const pair = byId.get(stat.selectedCandidatePairId);
      if (pair) return pair;
    }
  }
  return stats.find(
    (stat) =>
      stat.type === 'candidate-pair' &&
      (stat.selected === true || (stat.nominated === true && stat.state === 'succeeded')),
  );
}

/** Reads one sample; figures the statistics do not carry stay "-". */
export function summariseStats(
  statsList: readonly Stat[],
  signalingState: string | null,
  turnConfigured: boolean,
  sampledAt: number,
): RtcDiagnostics {
  const result = emptyDiagnostics(turnConfigured);
  result.sampledAt = sampledAt;
  if (signalingState) result.signalingState = signalingState;
  const pair = selectedPair(statsList);
  if (!pair) return result;
  const find = (id: unknown) => statsList.find((stat) => stat.id === id);
  const local = find(pair.localCandidateId);
  const remote = find(pair.remoteCandidateId);
  result.candidatePairState = field(pair, 'state');
  result.localCandidateType = field(local, 'candidateType');
  result.localProtocol = field(local, 'protocol');
  result.remoteCandidateType = field(remote, 'candidateType');
  result.remoteProtocol = field(remote, 'protocol');
  result.relayProtocol = field(local, 'relayProtocol');
  if (local || remote) {
    result.transport = local?.candidateType === 'relay' || remote?.candidateType === 'relay' ? 'RELAY' : 'DIRECT';
  }
  const rtt = number(pair, 'currentRoundTripTime');
  if (rtt !== null) result.roundTripMs = `${Math.round(rtt * 1000)} ms`;
  const bitrate = number(pair, 'availableOutgoingBitrate');
  if (bitrate !== null) result.outgoingKbps = `${Math.round(bitrate / 1000)} kbps`;
  result.bytesSent = field(pair, 'bytesSent');
  result.bytesReceived = field(pair, 'bytesReceived');
  return result;
}
