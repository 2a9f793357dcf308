/*
 * Builds the error values the chat and message handlers refuse requests with, and holds the text
 * the client shows for each refusal. `refusal` pairs an ErrorCode with a copy of the text. `found`
 * turns a lookup that may find nothing into either the record or a NotFound refusal, so a caller
 * makes one check instead of two. The texts are grouped by the HTTP status their callers pair them
 * with, but the status comes from the ErrorCode passed to `refusal`, not from the string. The
 * tests compare some of these texts word for word, so rewording one changes their expectations.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zelta::chats {

// A refusal with the text the client shows.
inline Error refusal(ErrorCode code, std::string_view text) {
    // The message is copied into an owned string, so the Error does not depend on the lifetime of
    // `text`.
    return Error{.code = code, .message = std::string(text)};
}

// The record a lookup found, or 404 with `notFound`; a failed lookup stays a failure.
template <typename T>
Result<T> found(Result<std::optional<T>> lookup, std::string_view notFound) {
    // A failed lookup passes on its own error untouched, so a storage failure is never turned into
    // a 404.
    if (!lookup) {
        return lookup.error();
    }
    // The lookup succeeded but found no record. For example, an unknown chat id with kChatNotFound
    // gives NotFound carrying "Chat not found".
    if (!lookup.value()) {
        return refusal(ErrorCode::NotFound, notFound);
    }
    // Both wrappers are treated as rvalues so the record can be moved out of `lookup`, which is
    // not read again.
    return std::move(*std::move(lookup).value());
}

}  // namespace zelta::chats

// The texts of every refusal the chat and message routes answer with, as the client shows them.
namespace zelta::chats::errors {

// 400: request shape.
inline constexpr std::string_view kBodyNotObject = "Request body must be a JSON object";
// Returned when the `type` of POST /chats is a string that parse_chat_type rejects. An absent or
// null type is taken as group and never reaches this text.
inline constexpr std::string_view kBadChatType =
    "type must be one of direct, group, channel or assistant";
inline constexpr std::string_view kNameRequired = "Name is required";
inline constexpr std::string_view kNameTooLong = "Name must be at most 100 characters";
inline constexpr std::string_view kDescriptionTooLong =
    "Description must be at most 1000 characters";
inline constexpr std::string_view kAvatarTooLong = "Avatar must be at most 16 characters";
inline constexpr std::string_view kDirectNeedsOneMember =
    "A direct chat needs exactly one other member in memberIds";
inline constexpr std::string_view kSelfDirectChat = "You cannot start a direct chat with yourself";
inline constexpr std::string_view kUserIdRequired = "userId is required";
inline constexpr std::string_view kPayloadNotObject = "The event payload must be a JSON object";
inline constexpr std::string_view kChatIdRequired = "chatId is required";
inline constexpr std::string_view kMessageIdRequired = "messageId is required";
inline constexpr std::string_view kBadPrivacy = "privacy must be all, public or private";
// The range stated here must agree with kMaxHistoryLimit and the minimum of 1 that
// parse_history_query passes to query_number, which refuses with this text.
inline constexpr std::string_view kBadLimit = "limit must be a whole number from 1 to 200";
// Also the text for a non-numeric, negative or overflowing offset, since query_number gives one
// text for every kind of failure.
inline constexpr std::string_view kBadOffset = "offset must be a whole number of 0 or more";
inline constexpr std::string_view kContentRequired = "Message content is required";
inline constexpr std::string_view kContentTooLong = "Message content must be at most 65536 bytes";
inline constexpr std::string_view kBadMessageType =
    "type must be 1 to 32 lower-case letters or underscores";
inline constexpr std::string_view kMetadataNotObject = "metadata must be a JSON object";
inline constexpr std::string_view kBadImageAddress =
    "An image message must carry an http(s) address or the path of an uploaded image";
// The 128 must match kMaxIdempotencyKey in chat_json.cpp. parse_idempotency_key uses this one text
// for empty, too long and non-printable keys alike.
inline constexpr std::string_view kBadIdempotencyKey =
    "The idempotency key must be 1 to 128 printable ASCII characters";
inline constexpr std::string_view kReplyNotInChat =
    "The message being replied to is not in this chat";
inline constexpr std::string_view kEmojiRequired = "emoji must be 1 to 32 bytes of text";
inline constexpr std::string_view kBadTargetLanguage = "targetLanguage must be ru, ua, uk or en";
inline constexpr std::string_view kNotShareable = "This message cannot be shared";
inline constexpr std::string_view kEncryptedNotShareable = "Encrypted messages cannot be shared";
inline constexpr std::string_view kMembersFixed =
    "Members cannot be added to or removed from a direct or assistant chat";
inline constexpr std::string_view kNotAMember = "You are not a member of this chat";
inline constexpr std::string_view kOwnerCannotLeave =
    "The owner cannot leave; delete the chat instead";

// 403.
inline constexpr std::string_view kMembersOnly = "Only members of this chat can do this";
inline constexpr std::string_view kChannelPostRestricted =
    "Only the channel's owner and admins can post in it";
inline constexpr std::string_view kManageRestricted =
    "Only the chat's owner and admins can manage its members";
inline constexpr std::string_view kDeleteRestricted = "Only the owner can delete this chat";
inline constexpr std::string_view kPrivateGroup = "This group is private; an admin has to add you";
inline constexpr std::string_view kCannotJoin = "This chat cannot be joined";
inline constexpr std::string_view kAuthorOnlyEdit = "You can only edit your own messages";
inline constexpr std::string_view kAuthorOnlyDelete = "You can only delete your own messages";
inline constexpr std::string_view kShareCreatorOnly =
    "Only the creator of a share link can revoke it";
inline constexpr std::string_view kCannotRemoveAdmin =
    "Only the owner can remove the chat's owner or admins";

// 404.
inline constexpr std::string_view kChatNotFound = "Chat not found";
inline constexpr std::string_view kGroupNotFound = "Group not found";
inline constexpr std::string_view kChannelNotFound = "Channel not found";
inline constexpr std::string_view kUserNotFound = "User not found";
inline constexpr std::string_view kMemberNotFound = "Member not found";
inline constexpr std::string_view kMessageNotFound = "Message not found";
inline constexpr std::string_view kShareNotFound = "Shared message not found";

// 409.
inline constexpr std::string_view kAlreadyMember = "The user is already a member of this chat";
inline constexpr std::string_view kIdempotencyKeyReused =
    "This idempotency key was already used for a message in another chat";

// 503.
inline constexpr std::string_view kTranslationUnavailable =
    "Translation is not available on this server";

}  // namespace zelta::chats::errors
