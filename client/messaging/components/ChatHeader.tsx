import { memo } from 'react';
import clsx from 'clsx';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { ArrowLeft, BellOff, Bell, Image as ImageIcon, Info, Lock, Phone, Search, ShieldCheck, X } from 'lucide-react';
import type { Chat, UserSummary } from '../types';
import { presenceLabel, presenceText } from '../realtime/presence';
import { Avatar } from './Avatar';
import { useNow } from './useNow';
import { useTranslate, type Translate } from './useTranslate';

/** The line under a chat's title: who the counterpart is and whether they are around, or the member count. */
export function headerSubtitle(chat: Chat, counterpart: UserSummary | undefined, now: number, t: Translate): string {
  if (chat.type === 'assistant') return t('nav.aiAssistant', 'AI Assistant');
  if (chat.type !== 'direct') return `${chat.members.length} ${t('chat.members', 'Members')}`;
  const parts: string[] = [];
  if (counterpart?.username) parts.push(`@${counterpart.username}`);
  if (typeof counterpart?.kycLevel === 'number' && counterpart.kycLevel >= 2)
    parts.push(t('chat.kycVerified', 'KYC verified'));
  const score = counterpart?.trustRating?.score;
  if (typeof score === 'number' && Number.isFinite(score)) parts.push(`${t('chat.trust', 'trust')} ${score}`);
  parts.push(presenceText(presenceLabel(counterpart, now), t));
  return parts.join(' • ');
}

type Props = {
  chat: Chat;
  title: string;
  counterpart: UserSummary | undefined;
  counterpartId: string | undefined;
  muted: boolean;
  showBack: boolean;
  searchOpen: boolean;
  searchText: string;
  onBack: () => void;
  onToggleMute: () => void;
  onToggleSearch: () => void;
  onSearchText: (text: string) => void;
  /** Opens the call surface; without it (no calls registered) there is no call button. */
  onStartCall?: () => void;
  /** Messages are sealed end to end: the title shows a lock. */
  encrypted: boolean;
  /** Offers "Enable encryption" (direct chats not encrypted yet). */
  canEnableEncryption: boolean;
  enablingEncryption: boolean;
  onEnableEncryption: () => void;
};

// Redrawn only when its own inputs change, not with every message of the list below it.
export const ChatHeader = memo(function ChatHeader(props: Props) {
  const { chat, title, counterpart, counterpartId, muted, showBack, searchOpen, searchText } = props;
  const { t } = useTranslation();
  const translate = useTranslate();
  const navigate = useNavigate();
  const now = useNow();
  const isDirect = chat.type === 'direct';
  const encodedId = encodeURIComponent(chat.id);
  const detailsPath = isDirect
    ? counterpartId
      ? `/profile/${encodeURIComponent(counterpartId)}`
      : null
    : chat.type === 'assistant'
      ? null
      : `/chats/info/${encodedId}`;
  const online = isDirect ? presenceLabel(counterpart, now).online : undefined;
  const iconButton = 'rounded-full p-2 text-gray-500 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800';

  return (
    <header className="border-b border-gray-200 bg-white px-3 py-2 dark:border-gray-700 dark:bg-gray-900">
      <div className="flex items-center gap-2">
        {showBack ? (
          <button type="button" aria-label={t('common.back', 'Back')} onClick={props.onBack} className={iconButton}>
            <ArrowLeft aria-hidden className="h-5 w-5" />
          </button>
        ) : null}
        {isDirect ? <Avatar name={title} src={counterpart?.avatar} online={online} /> : null}
        <div className="min-w-0 flex-1">
          <h1 className="flex items-center gap-1 truncate font-semibold text-gray-900 dark:text-gray-100">
            <span className="truncate">{title}</span>
            {props.encrypted ? (
              <span title={`${t('chat.e2ee.lockTitle')}\n${t('chat.e2ee.lockDescription')}`}>
                <Lock aria-label={t('chat.e2ee.lockTitle')} className="h-4 w-4 text-green-600" />
              </span>
            ) : null}
            {muted ? (
              <BellOff aria-label={t('chat.mutedIndicator', 'Muted')} className="h-4 w-4 text-gray-400" />
            ) : null}
          </h1>
          <p className="truncate text-xs text-gray-500 dark:text-gray-400">
            {headerSubtitle(chat, counterpart, now, translate)}
          </p>
        </div>
        {detailsPath ? (
          <button
            type="button"
            aria-label={t('chat.details', 'Details')}
            onClick={() => navigate(detailsPath)}
            className={iconButton}
          >
            <Info aria-hidden className="h-5 w-5" />
          </button>
        ) : null}
        {chat.type !== 'assistant' && props.onStartCall ? (
          <button
            type="button"
            aria-label={t('chat.startCall', 'Start call')}
            onClick={props.onStartCall}
            className={iconButton}
          >
            <Phone aria-hidden className="h-5 w-5" />
          </button>
        ) : null}
        <button
          type="button"
          aria-label={t('chat.searchInChat', 'Search in chat')}
          aria-pressed={searchOpen}
          onClick={props.onToggleSearch}
          className={iconButton}
        >
          <Search aria-hidden className="h-5 w-5" />
        </button>
        <button
          type="button"
          aria-label={t('chat.media', 'Media')}
          onClick={() => navigate(`/chats/info/${encodedId}?tab=media`)}
          className={iconButton}
        >
          <ImageIcon aria-hidden className="h-5 w-5" />
        </button>
        {props.canEnableEncryption ? (
          <button
            type="button"
            aria-label={t('chat.headerMenuEnableE2ee')}
            title={t('chat.headerMenuEnableE2ee')}
            disabled={props.enablingEncryption}
            onClick={props.onEnableEncryption}
            className={clsx(iconButton, 'disabled:opacity-50')}
          >
            <ShieldCheck aria-hidden className="h-5 w-5" />
          </button>
        ) : null}
        <button
          type="button"
          aria-label={muted ? t('chat.unmute', 'Unmute') : t('chat.mute', 'Mute')}
          aria-pressed={muted}
          onClick={props.onToggleMute}
          className={iconButton}
        >
          {muted ? <BellOff aria-hidden className="h-5 w-5" /> : <Bell aria-hidden className="h-5 w-5" />}
        </button>
      </div>
      {searchOpen ? (
        <div className="mt-2 flex items-center gap-2">
          <input
            autoFocus
            type="search"
            value={searchText}
            placeholder={t('chat.searchInChat', 'Search in chat')}
            aria-label={t('chat.searchInChat', 'Search in chat')}
            onChange={(event) => props.onSearchText(event.target.value)}
            className="flex-1 rounded-lg border border-gray-300 bg-gray-50 px-3 py-1.5 text-sm dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
          />
          <button
            type="button"
            aria-label={t('common.close', 'Close')}
            onClick={props.onToggleSearch}
            className={iconButton}
          >
            <X aria-hidden className="h-4 w-4" />
          </button>
        </div>
      ) : null}
    </header>
  );
});
