// Everything the call view draws, gathered from the call store, the media
// session, the chat and the signed-in user.
import { useShallow } from 'zustand/react/shallow';
import { useRuntime } from '../../foundation/runtime';
import { useAuthStore } from '../../foundation/session';
import type { ChatMember } from '../../messaging';
import { useCallSessionManager } from '../media';
import { messaging } from '../messagingLink';
import { useCallStore } from '../store/callStore';
import { otherParticipantId, peerName, selfName, statusLine } from './callViewRules';
import { useCallActions } from './useCallActions';
import { useCallDevices } from './useCallDevices';
import { useCallPresence } from './useCallPresence';
import { useHeldCall } from './useHeldCall';
import { useMediaDriver } from './useMediaDriver';
import { useMediaPlayback } from './useMediaPlayback';
import { useRtcDiagnostics } from './useRtcDiagnostics';
import { useTranslation } from 'react-i18next';

const NO_MEMBERS: ChatMember[] = [];

export function useCallViewModel(chatId: string, onEnded: () => void) {
  const { t } = useTranslation();
  const { isDesktop } = useRuntime();
  const { socket, isConnected } = messaging().useSocketContext();
  const members = messaging().useChatStore(
    (state) =>
      (
        state.chats.find((chat) => chat.id === chatId) ??
        (state.selectedChat?.id === chatId ? state.selectedChat : null)
      )?.members ?? NO_MEMBERS,
  );
  const user = useAuthStore((state) => state.user);
  const selfId = user?.id ?? null;
  const store = useCallStore(
    useShallow((state) => ({
      participants: state.participants,
      peerMediaStates: state.peerMediaStates,
      audioMuted: state.audioMuted,
      videoMuted: state.videoMuted,
      state: state.state,
      loading: state.loading,
      error: state.error,
    })),
  );
  const manager = useCallSessionManager();
  const session = manager.session;
  const { call, startError } = useHeldCall(chatId);

  const otherId = otherParticipantId(store.participants, selfId, members);
  const peerUser = members.find((member) => member.userId === otherId)?.user;
  const driver = useMediaDriver({ call, selfId, otherId, isConnected });

  const peerConnection = session?.pc ?? null;
  useCallPresence({
    socket,
    isConnected,
    callId: call?.id ?? null,
    selfInCall: selfId !== null && store.participants.includes(selfId),
    peerConnection: () => manager.getSession()?.pc ?? null,
  });

  const localStream = session?.localStream ?? null;
  const remoteStream = session?.remoteStream ?? null;
  const remoteFlowing = (remoteStream?.getTracks().length ?? 0) > 0;
  const playback = useMediaPlayback(localStream, remoteStream);
  const devices = useCallDevices(localStream);
  const actions = useCallActions({
    callId: call?.id ?? null,
    socket,
    peerJoined: driver.peerJoined,
    devices,
    remoteVideo: playback.remoteVideo,
    setMediaError: driver.setMediaError,
    onEnded,
  });
  const diagnostics = useRtcDiagnostics(peerConnection, isDesktop);

  const blocked = playback.remoteBlocked;
  const playbackError = blocked
    ? blocked.reason
      ? t('calls.remotePlaybackBlockedReason', { reason: blocked.reason })
      : t('calls.remotePlaybackBlocked')
    : null;

  return {
    t,
    call,
    store,
    selfId,
    self: { name: selfName(user, t), avatar: user?.avatar },
    peer: { id: otherId, name: peerName(peerUser, otherId, t), avatar: peerUser?.avatar },
    peerMedia: otherId ? store.peerMediaStates[otherId] : undefined,
    status: statusLine(store.state, driver.peerJoined, remoteFlowing),
    remoteFlowing,
    hasLocalMedia: localStream !== null,
    playback,
    devices,
    actions,
    diagnostics: isDesktop ? diagnostics : null,
    errorText: store.error ?? startError ?? driver.mediaError ?? playbackError,
    startFromHere: driver.startFromHere,
    callActionsDisabled: !call || store.loading,
  };
}

export type CallViewModel = ReturnType<typeof useCallViewModel>;
