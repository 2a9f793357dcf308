#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/chat_repository.h"
#include "db/message_repository.h"
#include "db/user_repository.h"

// Requests the chat and message handlers take (parsed, not yet checked against the rules) and
// the views they answer with.
namespace zelta::chats {

// ---- Requests ----

struct CreateChatRequest {
    db::ChatType type = db::ChatType::Group;
    std::optional<std::string> name{};
    std::optional<std::string> description{};
    std::optional<std::string> avatar{};
    bool isPrivate = false;
    std::vector<std::string> memberIds{};
};

struct SendMessageRequest {
    std::string content{};
    std::string type = "text";
    boost::json::object metadata{};
    std::optional<std::string> replyToId{};
    // The client's own name for this send: a repeat with the same key (after an answer was lost)
    // is answered with the message the first one stored instead of storing another.
    std::optional<std::string> idempotencyKey{};
};

// PATCH /messages/{id}. Only the metadata's `e2ee` entry is taken from it: an encrypted message's
// new content comes sealed with a new envelope.
struct EditMessageRequest {
    std::string content{};
    boost::json::object metadata{};
};

// "message:send" from a realtime socket, which names the chat in its payload.
struct SocketSendRequest {
    std::string chatId{};
    SendMessageRequest message{};
};

struct HistoryRequest {
    int limit = 50;
    int offset = 0;
    std::optional<std::string> afterMessageId{};
};

// ---- Views ----

// A message as one member sees it: the reactions say whether that member reacted.
struct MessageView {
    db::MessageRecord message{};
    std::vector<db::ReactionSummary> reactions{};
    std::optional<db::UserRecord> author{};  // none for the assistant or a deleted account
};

struct MemberView {
    db::MemberRecord member{};
    std::optional<db::UserRecord> user{};
};

struct ChatView {
    db::ChatRecord chat{};
    std::vector<MemberView> members{};
    std::optional<MessageView> lastMessage{};
    std::int64_t unreadCount = 0;
};

// A group or channel in its directory.
struct DirectoryView {
    db::DirectoryEntry entry{};
    std::vector<std::string> ownerIds{};
    std::vector<std::string> adminIds{};  // owners included: they manage as admins do
};

struct HistoryReply {
    std::vector<MessageView> messages{};
    HistoryRequest request{};
    db::HistoryMode mode = db::HistoryMode::Offset;
};

struct ShareView {
    db::ShareRecord share{};
    std::optional<std::string> token{};  // only when just created
};

}  // namespace zelta::chats
