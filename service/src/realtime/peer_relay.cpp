#include "realtime/peer_relay.h"

#include <algorithm>

#include "common/realtime_events.h"

namespace zelta::realtime {

namespace {

constexpr std::string_view kToUserId = "toUserId";
constexpr std::string_view kFromUserId = "fromUserId";
constexpr std::string_view kRequesterUserId = "requesterUserId";
constexpr std::string_view kChatId = "chatId";
constexpr std::string_view kCallId = "callId";

// The `field` text of the event's object, empty when there is none.
std::string named_text(const socketio::Payload& args, std::string_view field) {
    if (args.args.empty() || !args.args.front().is_object()) {
        return {};
    }
    const auto* value = args.args.front().get_object().if_contains(field);
    if (value == nullptr || !value->is_string()) {
        return {};
    }
    return std::string(value->get_string());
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
        return {.rule = RelayRule::ChatMembers, .chatId = named_text(args, kChatId), .callId = {}};
    }
    if (event.starts_with(events::kCallPrefix)) {
        // A `chatId` the sender writes beside it is not trusted: the call's own chat decides.
        return {.rule = RelayRule::CallMembers, .chatId = {}, .callId = named_text(args, kCallId)};
    }
    if (event.starts_with(events::kFilePrefix)) {
        return {.rule = RelayRule::DirectChatPartners, .chatId = {}, .callId = {}};
    }
    return {.rule = RelayRule::Anyone, .chatId = {}, .callId = {}};
}

}  // namespace zelta::realtime
