/*
 * Serve the socket commands "message:send" and "message:delete". Each one parses the command's
 * payload and then runs the same send_message or delete_message handler that the routes use,
 * inside services.as_user with that user's context and principal. A payload that cannot be parsed
 * is refused before as_user is called. A send answers with message_json of the stored view.
 */
#include "handlers/chats/message_commands.h"

#include <utility>

#include "handlers/chats/chat_json.h"
#include "handlers/chats/messages.h"

namespace zelta::chats {

Result<boost::json::object> send_message_command(ChatServices& services, std::string_view userId,
                                                 const boost::json::value& payload) {
    // Parsing yields the chat id together with the message request that send_message takes.
    ZELTA_TRY_ASSIGN(auto request, parse_socket_send_message(payload));
    return services.as_user(
        userId,
        [&](ChatContext& ctx, const auth::Principal& caller) -> Result<boost::json::object> {
            ZELTA_TRY_ASSIGN(const auto message,
                             send_message(ctx, caller, request.chatId, std::move(request.message)));
            // Gives the same JSON that the route answers with.
            return message_json(message);
        });
}

Result<void> delete_message_command(ChatServices& services, std::string_view userId,
                                    const boost::json::value& payload) {
    ZELTA_TRY_ASSIGN(const auto messageId, parse_socket_delete_message(payload));
    return services.as_user(userId, [&](ChatContext& ctx, const auth::Principal& caller) {
        // The handler's Result<void> passes through unchanged, refusals included.
        return delete_message(ctx, caller, messageId);
    });
}

}  // namespace zelta::chats
