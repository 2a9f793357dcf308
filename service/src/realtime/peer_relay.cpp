#include "realtime/peer_relay.h"

#include <algorithm>

#include "common/realtime_events.h"

namespace zelta::realtime {

namespace {

constexpr std::string_view kToUserId = "toUserId";
constexpr std::string_view kFromUserId = "fromUserId";
constexpr std::string_view kRequesterUserId = "requesterUserId";
constexpr std::string_view kChatId = "chatId";

// The `chatId` text of the event's object, empty when there is none.
std::string named_chat(const socketio::Payload& args) {
    if (args.args.empty() || !args.args.front().is_object()) {
        return {};
    }
    const auto* chatId = args.args.front().get_object().if_contains(kChatId);
    if (chatId == nullptr || !chatId->is_string()) {
        return {};
    }
    return std::string(chatId->get_string());
}

// Whether the event's object has a `chatId` member at all, of whatever type.
bool names_a_chat(const socketio::Payload& args) {
    return !args.args.empty() && args.args.front().is_object() &&
           args.args.front().get_object().contains(kChatId);
}

}  // namespace

bool is_peer_event(std::string_view event) {
    return std::find(events::kPeerEvents.begin(), events::kPeerEvents.end(), event) !=
           events::kPeerEvents.end();
}

std::span<const std::string_view> peer_events() { return events::kPeerEvents; }

std::optional<PeerDelivery> address_peer_event(std::string_view event,
                                               const socketio::Payload& args,
                                               std::string_view fromUserId) {
    if (!is_peer_event(event) || args.args.empty() || !args.args.front().is_object()) {
        return std::nullopt;
    }
    auto body = args.args.front().get_object();
    const auto* to = body.if_contains(kToUserId);
    if (!to || !to->is_string() || to->get_string().empty()) {
        return std::nullopt;
    }
    PeerDelivery delivery{.toUserId = std::string(to->get_string()), .payload = {}};
    body[kFromUserId] = fromUserId;
    if (event == events::kPublicFileRequest) {
        body[kRequesterUserId] = fromUserId;
    }
    delivery.payload.args.emplace_back(std::move(body));
    return delivery;
}

RelayScope relay_scope(std::string_view event, const socketio::Payload& args) {
    if (event.starts_with(events::kChatHistoryPrefix)) {
        return {.rule = RelayRule::ChatMembers, .chatId = named_chat(args)};
    }
    if (event.starts_with(events::kCallPrefix)) {
        auto chatId = named_chat(args);
        if (chatId.empty() && !names_a_chat(args)) {
            return {.rule = RelayRule::ChatPartners, .chatId = {}};
        }
        return {.rule = RelayRule::ChatMembers, .chatId = std::move(chatId)};
    }
    if (event.starts_with(events::kFilePrefix)) {
        return {.rule = RelayRule::DirectChatPartners, .chatId = {}};
    }
    return {.rule = RelayRule::Anyone, .chatId = {}};
}

}  // namespace zelta::realtime
