import { describe, expect, it } from 'vitest';
import { summariseStats } from './rtcDiagnostics';

const local = { id: 'L1', type: 'local-candidate', candidateType: 'relay', protocol: 'udp', relayProtocol: 'tcp' };
const remote = { id: 'R1', type: 'remote-candidate', candidateType: 'srflx', protocol: 'udp' };
const pair = {
  id: 'P1',
  type: 'candidate-pair',
  localCandidateId: 'L1',
  remoteCandidateId: 'R1',
  state: 'succeeded',
  currentRoundTripTime: 0.0421,
  availableOutgoingBitrate: 1_500_000,
  bytesSent: 1200,
  bytesReceived: 3400,
};
const otherPair = { ...pair, id: 'P2', localCandidateId: 'L2', state: 'failed' };

describe('summariseStats', () => {
  it('reads the pair the transport selected and its candidates', () => {
    const stats = [otherPair, local, remote, pair, { id: 'T', type: 'transport', selectedCandidatePairId: 'P1' }];
    expect(summariseStats(stats, 'stable', true, 5)).toEqual({
      transport: 'RELAY',
      turnConfigured: true,
      candidatePairState: 'succeeded',
      signalingState: 'stable',
      localCandidateType: 'relay',
      localProtocol: 'udp',
      remoteCandidateType: 'srflx',
      remoteProtocol: 'udp',
      roundTripMs: '42 ms',
      relayProtocol: 'tcp',
      outgoingKbps: '1500 kbps',
      bytesSent: '1200',
      bytesReceived: '3400',
      sampledAt: 5,
    });
  });

  it('without a selected pair everything but the signalling state stays unset', () => {
    const summary = summariseStats([otherPair, local], 'have-local-offer', false, 7);
    expect(summary).toMatchObject({
      transport: 'UNKNOWN',
      turnConfigured: false,
      candidatePairState: '-',
      signalingState: 'have-local-offer',
      roundTripMs: '-',
      bytesSent: '-',
    });
  });

  it('takes a nominated pair that succeeded when no transport names one', () => {
    const direct = { ...local, candidateType: 'host', relayProtocol: undefined };
    const summary = summariseStats([{ ...pair, nominated: true }, direct, remote], 'stable', false, 1);
    expect(summary).toMatchObject({ transport: 'DIRECT', localCandidateType: 'host', relayProtocol: '-' });
  });
});
