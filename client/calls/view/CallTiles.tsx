// The two video tiles: the user's camera and the peer's media with, until it
// flows, the peer's picture, name and the status line.
import clsx from 'clsx';
import { MicOff, VideoOff } from 'lucide-react';
import type { RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { initialsAvatar } from '../avatar/initialsAvatar';
import type { PeerMediaState } from '../store/callStore';
import type { StatusLine } from './callViewRules';

type PersonProps = { name: string; avatar: string | null | undefined };

export function PersonBadge({ name, avatar }: PersonProps) {
  return (
    <div className="flex flex-col items-center gap-2 text-center">
      <img src={avatar || initialsAvatar(name)} alt="" className="h-20 w-20 rounded-full object-cover" />
      <span className="max-w-full truncate text-sm font-semibold text-white">{name}</span>
    </div>
  );
}

export function PeerMuteMarks({ media }: { media: PeerMediaState | undefined }) {
  const { t } = useTranslation();
  if (!media?.audioMuted && !media?.videoMuted) return null;
  return (
    <div className="flex gap-1">
      {media.audioMuted ? (
        <span title={t('calls.peerMicMuted')} className="rounded-full bg-black/60 p-1 text-white">
          <MicOff aria-label={t('calls.peerMicMuted')} className="h-4 w-4" />
        </span>
      ) : null}
      {media.videoMuted ? (
        <span title={t('calls.peerCameraHidden')} className="rounded-full bg-black/60 p-1 text-white">
          <VideoOff aria-label={t('calls.peerCameraHidden')} className="h-4 w-4" />
        </span>
      ) : null}
    </div>
  );
}

type LocalTileProps = {
  videoRef: RefObject<HTMLVideoElement | null>;
  cameraHidden: boolean;
  name: string;
  avatar: string | null | undefined;
};

export function LocalTile({ videoRef, cameraHidden, name, avatar }: LocalTileProps) {
  const { t } = useTranslation();
  return (
    <figure className="relative aspect-video overflow-hidden rounded-2xl bg-gray-900">
      <video ref={videoRef} autoPlay muted playsInline className="h-full w-full -scale-x-100 object-cover" />
      {cameraHidden ? (
        <div className="absolute inset-0 flex items-center justify-center bg-gray-900">
          <PersonBadge name={name} avatar={avatar} />
        </div>
      ) : null}
      <figcaption className="absolute bottom-2 left-2 rounded bg-black/60 px-2 py-0.5 text-xs text-white">
        {t('calls.localVideo')}
      </figcaption>
    </figure>
  );
}

export function PeerStatus({ status }: { status: StatusLine }) {
  const { t } = useTranslation();
  return (
    <div className="text-center">
      <p className="text-sm font-semibold text-white">{t(status.titleKey)}</p>
      <p className="text-xs text-gray-300">{t(status.subtitleKey)}</p>
    </div>
  );
}

type PeerTileProps = {
  videoRef: RefObject<HTMLVideoElement | null>;
  peerKnown: boolean;
  remoteFlowing: boolean;
  name: string;
  avatar: string | null | undefined;
  status: StatusLine;
  media: PeerMediaState | undefined;
  failed: boolean;
  onRetry(): void;
};

export function PeerTile(props: PeerTileProps) {
  const { t } = useTranslation();
  return (
    <figure className="relative aspect-video overflow-hidden rounded-2xl bg-gray-900">
      <video
        ref={props.videoRef}
        autoPlay
        playsInline
        className={clsx('h-full w-full object-cover', !props.remoteFlowing && 'invisible')}
      />
      {props.remoteFlowing ? null : (
        <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 p-4">
          <PersonBadge name={props.name} avatar={props.avatar} />
          <PeerStatus status={props.status} />
          {props.failed ? (
            <button
              type="button"
              onClick={props.onRetry}
              className="rounded-lg bg-blue-600 px-3 py-1.5 text-sm text-white hover:bg-blue-700"
            >
              {t('calls.retryConnection')}
            </button>
          ) : null}
        </div>
      )}
      <div className="absolute right-2 top-2">
        <PeerMuteMarks media={props.media} />
      </div>
      <figcaption className="absolute bottom-2 left-2 rounded bg-black/60 px-2 py-0.5 text-xs text-white">
        {props.peerKnown ? t('calls.remoteVideo') : t('calls.waitingPeer')}
      </figcaption>
    </figure>
  );
}
