#pragma once

#include <string_view>

// Names on the wire for chats, members, messages, directories and share links: JSON fields,
// query parameters and headers (realtime event names are in common/realtime_events.h). Written once
// here so that a typo breaks the build instead of a client.
namespace zelta::chats::wire {

// Chat.
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kDescription = "description";
inline constexpr std::string_view kAvatar = "avatar";
inline constexpr std::string_view kIsPrivate = "isPrivate";
inline constexpr std::string_view kCreatorId = "creatorId";
inline constexpr std::string_view kCreatedAt = "createdAt";
inline constexpr std::string_view kUpdatedAt = "updatedAt";
inline constexpr std::string_view kMembers = "members";
inline constexpr std::string_view kLastMessage = "lastMessage";
inline constexpr std::string_view kUnreadCount = "unreadCount";
inline constexpr std::string_view kE2eeEnabled = "e2eeEnabled";
inline constexpr std::string_view kMemberIds = "memberIds";

// Member.
inline constexpr std::string_view kChatId = "chatId";
inline constexpr std::string_view kUserId = "userId";
inline constexpr std::string_view kRole = "role";
inline constexpr std::string_view kJoinedAt = "joinedAt";
inline constexpr std::string_view kUser = "user";

// Directories.
inline constexpr std::string_view kGroups = "groups";
inline constexpr std::string_view kChannels = "channels";
inline constexpr std::string_view kIsMember = "isMember";
inline constexpr std::string_view kRoles = "roles";
inline constexpr std::string_view kOwner = "owner";
inline constexpr std::string_view kAdmin = "admin";
inline constexpr std::string_view kPrivacy = "privacy";

// Message.
inline constexpr std::string_view kContent = "content";
inline constexpr std::string_view kMetadata = "metadata";
inline constexpr std::string_view kReplyToId = "replyToId";
inline constexpr std::string_view kEditedAt = "editedAt";
inline constexpr std::string_view kMessageId = "messageId";
inline constexpr std::string_view kReactions = "reactions";
inline constexpr std::string_view kEmoji = "emoji";
inline constexpr std::string_view kCount = "count";
inline constexpr std::string_view kReactedByMe = "reactedByMe";

// History pages.
inline constexpr std::string_view kLimit = "limit";
inline constexpr std::string_view kOffset = "offset";
inline constexpr std::string_view kAfterMessageId = "afterMessageId";
inline constexpr std::string_view kPagination = "pagination";
inline constexpr std::string_view kMode = "mode";
inline constexpr std::string_view kModeOffset = "offset";
inline constexpr std::string_view kModeDelta = "delta";

// The client's key for a send it may repeat: a field of "message:send" and, over HTTP, a header.
inline constexpr std::string_view kIdempotencyKey = "idempotencyKey";
inline constexpr std::string_view kIdempotencyKeyHeader = "Idempotency-Key";

// Translation.
inline constexpr std::string_view kTargetLanguage = "targetLanguage";

// Share links.
inline constexpr std::string_view kToken = "token";
inline constexpr std::string_view kViewCount = "viewCount";
inline constexpr std::string_view kSnapshot = "snapshot";
inline constexpr std::string_view kMessage = "message";
inline constexpr std::string_view kSender = "sender";
inline constexpr std::string_view kDelivery = "delivery";
inline constexpr std::string_view kCloudFile = "cloudFile";
inline constexpr std::string_view kFileId = "fileId";
inline constexpr std::string_view kPublicFileId = "publicFileId";
inline constexpr std::string_view kE2ee = "e2ee";

// Assistant typing indicator.
inline constexpr std::string_view kIsGenerating = "isGenerating";

// Results of marking read and leaving.
inline constexpr std::string_view kLeft = "left";
inline constexpr std::string_view kDeleted = "deleted";

// The assistant's author record.
inline constexpr std::string_view kAssistantUserId = "assistant";
inline constexpr std::string_view kAssistantUsername = "assistant";
inline constexpr std::string_view kAssistantDisplayName = "AI Assistant";

}  // namespace zelta::chats::wire
