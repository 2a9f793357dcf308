#include "handlers/chats/announcements.h"

#include <exception>

#include "db/chat_repository.h"
#include "db/store.h"
#include "net/log.h"

namespace zelta::chats {

void Announcements::to_user(std::string_view userId, std::string_view event,
                            boost::json::object payload) {
    deliveries_.push_back(
        {.userId = std::string(userId), .event = event, .payload = std::move(payload)});
}

Result<void> Announcements::to_members(ChatContext& ctx, std::string_view chatId,
                                       std::string_view event, const boost::json::object& payload) {
    ZELTA_TRY_ASSIGN(const auto members, ctx.store.chats().member_ids(chatId));
    for (const auto& member : members) {
        to_user(member, event, payload);
    }
    return {};
}

void Announcements::send(const ChatEvents& events) noexcept {
    for (auto& delivery : deliveries_) {
        try {
            events.to_user(delivery.userId, delivery.event, std::move(delivery.payload));
        } catch (const std::exception& e) {
            net::log_line(net::LogLevel::Error, "cannot announce " + std::string(delivery.event) +
                                                    " to " + delivery.userId + ": " + e.what());
        } catch (...) {
            net::log_line(net::LogLevel::Error, "cannot announce " + std::string(delivery.event) +
                                                    " to " + delivery.userId);
        }
    }
    deliveries_.clear();
}

}  // namespace zelta::chats
