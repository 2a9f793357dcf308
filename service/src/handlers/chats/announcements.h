#pragma once

#include <boost/json/object.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "handlers/chats/chat_context.h"

namespace zelta::chats {

// The events a change announces, gathered while its transaction is open and sent once it is
// committed. Whatever needs the database (who the members are, how each sees the message) is read
// before the commit, so that a failure there undoes the change instead of following it; sending
// itself cannot fail the change: a stored message answered as a failure would be sent again.
class Announcements {
public:
    void to_user(std::string_view userId, std::string_view event, boost::json::object payload);
    // To every member of the chat, as the members are now.
    [[nodiscard]] Result<void> to_members(ChatContext& ctx, std::string_view chatId,
                                          std::string_view event,
                                          const boost::json::object& payload);

    // Sends each event, in the order gathered; an event for several members goes out once to
    // all of them. Call after the commit. A delivery that fails is logged and the others still
    // go.
    void send(const ChatEvents& events) noexcept;

private:
    struct Delivery {
        std::vector<std::string> userIds;
        std::string_view event;
        boost::json::object payload;
    };
    std::vector<Delivery> deliveries_;
};

}  // namespace zelta::chats
