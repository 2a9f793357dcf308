#include "realtime/peer_relay.h"

#include <algorithm>
#include <array>

namespace zelta::realtime {

namespace {

constexpr std::array<std::string_view, 23> kPeerEvents{
    // History repair between the members' own copies of a chat.
    "chat-history:request", "chat-history:batch", "chat-history:complete", "chat-history:cancel",
    // Call media negotiation.
    "call:rtc-offer", "call:rtc-answer", "call:ice-candidate",
    // Files sent in a chat, device to device.
    "file:offer", "file:accept", "file:reject", "file:cancel", "file:complete", "file:rtc-offer",
    "file:rtc-answer", "file:ice-candidate",
    // Public files fetched from the devices that seed them.
    "public-file:request", "public-file:accept", "public-file:reject", "public-file:complete",
    "public-file:cancel", "public-file:rtc-offer", "public-file:rtc-answer",
    "public-file:ice-candidate"};

constexpr std::string_view kToUserId = "toUserId";
constexpr std::string_view kFromUserId = "fromUserId";
constexpr std::string_view kRequesterUserId = "requesterUserId";
constexpr std::string_view kPublicFileRequest = "public-file:request";
constexpr std::string_view kChatHistoryPrefix = "chat-history:";
constexpr std::string_view kChatId = "chatId";

}  // namespace

bool is_peer_event(std::string_view event) {
    return std::find(kPeerEvents.begin(), kPeerEvents.end(), event) != kPeerEvents.end();
}

std::span<const std::string_view> peer_events() { return kPeerEvents; }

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
    if (event == kPublicFileRequest) {
        body[kRequesterUserId] = fromUserId;
    }
    delivery.payload.args.emplace_back(std::move(body));
    return delivery;
}

RelayScope relay_scope(std::string_view event, const socketio::Payload& args) {
    RelayScope scope;
    if (!event.starts_with(kChatHistoryPrefix)) {
        return scope;
    }
    scope.chatBound = true;
    if (!args.args.empty() && args.args.front().is_object()) {
        const auto* chatId = args.args.front().get_object().if_contains(kChatId);
        if (chatId != nullptr && chatId->is_string()) {
            scope.chatId = std::string(chatId->get_string());
        }
    }
    return scope;
}

}  // namespace zelta::realtime
