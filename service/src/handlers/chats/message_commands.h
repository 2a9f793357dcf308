#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string_view>

#include "common/result.h"
#include "handlers/chats/chat_context.h"

// Message operations a user asks for over their realtime socket rather than over HTTP. Each does
// exactly what its route does, with the same checks and the same refusal texts; only the chat or
// message is named in the payload instead of the path. The user was authenticated when the
// socket connected. Thread-safe: each call borrows its own store.
namespace zelta::chats {

// "message:send" {chatId, content, replyToId, metadata.e2ee}: a text message, plain or encrypted,
// as POST /chats/{chatId}/messages sends it. Answers the stored message's record as the route does.
[[nodiscard]] Result<boost::json::object> send_message_command(ChatServices& services,
                                                               std::string_view userId,
                                                               const boost::json::value& payload);
// "message:delete" {messageId}: as DELETE /messages/{messageId}.
[[nodiscard]] Result<void> delete_message_command(ChatServices& services, std::string_view userId,
                                                  const boost::json::value& payload);

}  // namespace zelta::chats
