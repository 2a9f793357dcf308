#pragma once

#include <string_view>

// Names on the wire for call sessions: the session record, the realtime payloads and the join
// token. Written once here so that a typo breaks the build instead of a client.
namespace zelta::calls::wire {

// The session record.
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kChatId = "chatId";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kCreatedBy = "createdBy";
inline constexpr std::string_view kCreatedAt = "createdAt";
inline constexpr std::string_view kEndedAt = "endedAt";
inline constexpr std::string_view kEndedBy = "endedBy";
inline constexpr std::string_view kEndReason = "endReason";
inline constexpr std::string_view kParticipants = "participants";

// Realtime payloads.
inline constexpr std::string_view kSession = "session";
inline constexpr std::string_view kCallId = "callId";
inline constexpr std::string_view kActorUserId = "actorUserId";
inline constexpr std::string_view kActorUser = "actorUser";
inline constexpr std::string_view kDisplayName = "displayName";
inline constexpr std::string_view kUsername = "username";
inline constexpr std::string_view kAvatar = "avatar";
inline constexpr std::string_view kUserId = "userId";
inline constexpr std::string_view kReason = "reason";
inline constexpr std::string_view kAudioMuted = "audioMuted";
inline constexpr std::string_view kVideoMuted = "videoMuted";

// The join token.
inline constexpr std::string_view kToken = "token";

// The message a missed call leaves in its chat.
inline constexpr std::string_view kCallMissedType = "call_missed";

}  // namespace zelta::calls::wire
