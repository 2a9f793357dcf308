/*
 * Collects the realtime events a change produces and delivers them later. to_user and to_members
 * only append deliveries, and to_members reads the member list from the store while the
 * transaction is still open. send delivers them in order through ChatEvents::to_users, logs any
 * failure and then empties the list.
 */
#include "handlers/chats/announcements.h"

#include <exception>

#include "db/chat_repository.h"
#include "db/store.h"
#include "net/log.h"

namespace zelta::chats {

namespace {

// "u1", or "u1 and 49 others" for a log line.
template <typename Delivery>
std::string recipients(const Delivery& delivery) {
    // Every delivery has at least one id: to_user adds exactly one, and to_members skips an empty
    // member list, so front() has an element.
    const auto& ids = delivery.userIds;
    return ids.size() == 1 ? ids.front()
                           : ids.front() + " and " + std::to_string(ids.size() - 1) + " others";
}

}  // namespace

void Announcements::to_user(std::string_view userId, std::string_view event,
                            boost::json::object payload) {
    deliveries_.push_back(
        {.userIds = {std::string(userId)}, .event = event, .payload = std::move(payload)});
}

Result<void> Announcements::to_members(ChatContext& ctx, std::string_view chatId,
                                       std::string_view event, const boost::json::object& payload) {
    ZELTA_TRY_ASSIGN(auto members, ctx.store.chats().member_ids(chatId));
    // A chat with no members adds no delivery, rather than an empty one.
    if (!members.empty()) {
        deliveries_.push_back({.userIds = std::move(members), .event = event, .payload = payload});
    }
    return {};
}

void Announcements::send(const ChatEvents& events) noexcept {
    for (auto& delivery : deliveries_) {
        try {
            // The payload is moved out, so each delivery can be sent only once; the list is
            // cleared afterwards, and a second send does nothing.
            events.to_users(delivery.userIds, delivery.event, std::move(delivery.payload));
        } catch (const std::exception& e) {
            net::log_line(net::LogLevel::Error, "cannot announce " + std::string(delivery.event) +
                                                    " to " + recipients(delivery) + ": " +
                                                    e.what());
        } catch (...) {
            // Exceptions that are not std::exception are logged without a reason. Either way the
            // loop goes on to the next delivery.
            net::log_line(net::LogLevel::Error, "cannot announce " + std::string(delivery.event) +
                                                    " to " + recipients(delivery));
        }
    }
    deliveries_.clear();
}

}  // namespace zelta::chats
