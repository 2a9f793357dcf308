#pragma once

#include <string_view>

// The texts of every refusal the call routes and call events answer with, as the client shows
// them.
namespace zelta::calls::errors {

// 400.
inline constexpr std::string_view kBadChatId =
    "chatId must be 1 to 128 characters of A-Z, a-z, 0-9, - and _";
inline constexpr std::string_view kBadCallId =
    "callId must be 1 to 128 characters of A-Z, a-z, 0-9, - and _";
inline constexpr std::string_view kPayloadNotObject = "The event payload must be a JSON object";
inline constexpr std::string_view kBadReason = "reason must be text of at most 128 bytes";
inline constexpr std::string_view kBadMediaState =
    "audioMuted and videoMuted must be true or false";
inline constexpr std::string_view kNoCallsInAssistantChats =
    "Calls are not available in assistant chats";
inline constexpr std::string_view kCallNotRunning = "This call has ended";
inline constexpr std::string_view kCallMissedReserved =
    "Messages of type call_missed are written by the service only";

// 404.
inline constexpr std::string_view kCallNotFound = "Call not found";

}  // namespace zelta::calls::errors
