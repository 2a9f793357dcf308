// The side panel: the call id, who is in the call and, in the desktop app,
// the connection's diagnostics.
import { useTranslation } from 'react-i18next';
import { participantChip } from './callViewRules';
import type { RtcDiagnostics } from './rtcDiagnostics';
import { UNSET } from './rtcDiagnostics';

type Props = {
  callId: string | null;
  participants: readonly string[];
  selfId: string | null;
  diagnostics: RtcDiagnostics | null;
};

export function CallSidePanel({ callId, participants, selfId, diagnostics }: Props) {
  const { t } = useTranslation();
  const selfInCall = selfId !== null && participants.includes(selfId);
  return (
    <aside className="flex flex-col gap-4 rounded-2xl border border-gray-200 p-4 text-sm dark:border-gray-700">
      <div>
        <p className="text-xs uppercase text-gray-500">{t('calls.callId')}</p>
        <p className="break-all font-mono text-gray-900 dark:text-gray-100">{callId || UNSET}</p>
      </div>
      <div>
        <p className="text-gray-900 dark:text-gray-100">
          {t('calls.participants')}: {participants.length} ·{' '}
          {selfInCall ? t('calls.youInCall') : t('calls.youNotInCall')}
        </p>
        {participants.length === 0 ? (
          <p className="mt-1 text-gray-500">{t('calls.noParticipants')}</p>
        ) : (
          <ul className="mt-2 flex flex-wrap gap-1">
            {participants.map((id) => (
              <li key={id} className="rounded-full bg-gray-100 px-2 py-0.5 font-mono text-xs dark:bg-gray-800">
                {participantChip(id, selfId, t('calls.youMark'))}
              </li>
            ))}
          </ul>
        )}
      </div>
      {diagnostics ? <DiagnosticsBlock diagnostics={diagnostics} /> : null}
    </aside>
  );
}

function DiagnosticsBlock({ diagnostics: d }: { diagnostics: RtcDiagnostics }) {
  const { t } = useTranslation();
  const lines: [string, string][] = [
    [
      t('calls.diagnostics.transport'),
      `${d.transport} · ${t('calls.diagnostics.turnConfigured')}: ${d.turnConfigured ? t('calls.diagnostics.yes') : t('calls.diagnostics.no')}`,
    ],
    [
      t('calls.diagnostics.candidatePair'),
      `${d.candidatePairState} · ${t('calls.diagnostics.signaling')}: ${d.signalingState}`,
    ],
    [t('calls.diagnostics.localCandidate'), `${d.localCandidateType} / ${d.localProtocol}`],
    [t('calls.diagnostics.remoteCandidate'), `${d.remoteCandidateType} / ${d.remoteProtocol}`],
    [
      t('calls.diagnostics.roundTrip'),
      `${d.roundTripMs} · ${t('calls.diagnostics.relayProtocol')}: ${d.relayProtocol}`,
    ],
    [t('calls.diagnostics.outgoingBitrate'), d.outgoingKbps],
    [t('calls.diagnostics.bytes'), `${d.bytesSent} / ${d.bytesReceived}`],
    [t('calls.diagnostics.sampledAt'), d.sampledAt === null ? UNSET : new Date(d.sampledAt).toLocaleTimeString()],
  ];
  return (
    <section className="rounded-xl bg-gray-50 p-3 font-mono text-xs dark:bg-gray-900">
      <h3 className="mb-2 font-sans text-sm font-semibold">{t('calls.diagnostics.title')}</h3>
      <dl className="grid grid-cols-[auto_1fr] gap-x-2 gap-y-1">
        {lines.map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="text-gray-500">{label}</dt>
            <dd className="break-all">{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
