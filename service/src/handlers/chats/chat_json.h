#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "handlers/chats/chat_types.h"

// The JSON side of the chat and message routes: bodies and query parameters parsed into the
// request structs (400 naming the field when a value has the wrong type), and views turned into
// the records the client reads.
namespace zelta::chats {

// POST /chats: `type`, `name`, `description`, `avatar`, `isPrivate`, `memberIds`.
[[nodiscard]] Result<CreateChatRequest> parse_create_chat(const boost::json::value& body);
// POST /groups and /channels: the same fields, the type given by the route.
[[nodiscard]] Result<CreateChatRequest> parse_create_directory_chat(const boost::json::value& body,
                                                                    db::ChatType type);
// POST /chats/{id}/members: `userId`.
[[nodiscard]] Result<std::string> parse_member_user_id(const boost::json::value& body);
// GET /groups: `privacy` all (default), public or private.
[[nodiscard]] Result<db::PrivacyFilter> parse_privacy(std::optional<std::string_view> privacy);
// GET /chats/{id}/messages: `limit` 1..200 (default 50), `offset` >= 0 (default 0) and
// `afterMessageId`.
[[nodiscard]] Result<HistoryRequest> parse_history_query(
    std::optional<std::string_view> limit, std::optional<std::string_view> offset,
    std::optional<std::string_view> afterMessageId);
// POST /chats/{id}/messages: `content`, `type` (default "text"), `metadata`, `replyToId`.
[[nodiscard]] Result<SendMessageRequest> parse_send_message(const boost::json::value& body);
// The Idempotency-Key header of POST /chats/{id}/messages (none when absent): 1 to 128 printable
// ASCII characters.
[[nodiscard]] Result<std::optional<std::string>> parse_idempotency_key(
    std::optional<std::string_view> key);
// "message:send" over a realtime socket: `chatId`, `idempotencyKey` (as the header above), and
// `content` and `replyToId` as for POST /chats/{id}/messages. The message is always text; of its
// metadata only the encryption envelope `metadata.e2ee` is taken (checked by the handler, as over
// HTTP); other fields are ignored.
[[nodiscard]] Result<SocketSendRequest> parse_socket_send_message(
    const boost::json::value& payload);
// "message:delete" over a realtime socket: `messageId`.
[[nodiscard]] Result<std::string> parse_socket_delete_message(const boost::json::value& payload);
// PATCH /messages/{id}: `content`, and `metadata` (a JSON object when present) for the new
// envelope of an encrypted message.
[[nodiscard]] Result<EditMessageRequest> parse_edit_message(const boost::json::value& body);
// POST /messages/{id}/reactions: `emoji`.
[[nodiscard]] Result<std::string> parse_reaction(const boost::json::value& body);
// POST /messages/{id}/translate: `targetLanguage`.
[[nodiscard]] Result<std::string> parse_translation_request(const boost::json::value& body);

// A user as other people see it, or the assistant's author record.
boost::json::value author_json(const db::MessageRecord& message,
                               const std::optional<db::UserRecord>& author);
boost::json::object message_json(const MessageView& view);
// What "message:updated" carries.
boost::json::object message_update_json(const MessageView& view);
boost::json::object member_json(const MemberView& view);
boost::json::object chat_json(const ChatView& view);
boost::json::object directory_json(const DirectoryView& view);
boost::json::value members_json(const std::vector<MemberView>& members);
boost::json::object pagination_json(const HistoryReply& reply);
boost::json::value messages_json(const std::vector<MessageView>& messages);
// The share's record; `snapshot` is stored JSON text and goes out parsed.
boost::json::object share_json(const ShareView& view);

}  // namespace zelta::chats
