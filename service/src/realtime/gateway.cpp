#include "realtime/gateway.h"

#include <boost/json/object.hpp>

#include "net/log.h"
#include "realtime/peer_relay.h"

namespace zelta::realtime {

namespace {

constexpr std::string_view kPresenceUpdate = "presence:update";
constexpr std::string_view kOnline = "online";
constexpr std::string_view kOffline = "offline";
constexpr std::string_view kUnauthorized = "Unauthorized";

// The access token of the handshake's auth payload ({"token": "..."}).
std::optional<std::string_view> handshake_token(const socketio::Handshake& handshake) {
    const auto* auth = handshake.auth.if_object();
    if (!auth) {
        return std::nullopt;
    }
    const auto* token = auth->if_contains("token");
    if (!token || !token->is_string() || token->get_string().empty()) {
        return std::nullopt;
    }
    return std::string_view(token->get_string());
}

void log_failure(std::string_view what, const Error& error) {
    net::log_line(net::LogLevel::Warn,
                  std::string(what) + ": " + error.message +
                      (error.detail.empty() ? "" : " (" + error.detail + ")"));
}

}  // namespace

Gateway::Gateway(socketio::Namespace& nsp, const Clock& clock, GatewayHooks hooks)
    : nsp_(nsp), clock_(clock), hooks_(std::move(hooks)) {
    nsp_.on_connection(
        [this](const std::shared_ptr<socketio::Socket>& socket) { return accept(socket); });
}

std::string Gateway::user_room(std::string_view userId) {
    return "user:" + std::string(userId);
}

const std::string* Gateway::user_of(const socketio::Socket& socket) {
    return std::any_cast<std::string>(&socket.data());
}

void Gateway::emit_to_user(std::string_view userId, std::string_view event,
                           socketio::Payload payload) {
    nsp_.emit_to(user_room(userId), event, std::move(payload));
}

std::optional<socketio::ConnectError> Gateway::accept(
    const std::shared_ptr<socketio::Socket>& socket) {
    const auto token = handshake_token(socket->handshake());
    if (!token) {
        return socketio::ConnectError{std::string(kUnauthorized)};
    }
    auto user = hooks_.authenticate(*token);
    if (!user) {
        return socketio::ConnectError{user.error().message};
    }
    const std::string userId = std::move(user).value();
    socket->data() = userId;
    socket->join(user_room(userId));

    for (const auto event : peer_events()) {
        socket->on(std::string(event),
                   [this, event](socketio::Socket& sender, socketio::Payload args, socketio::Ack) {
                       relay(sender, event, args);
                   });
    }
    socket->on_disconnect([this, userId](socketio::Socket&, std::string_view) {
        if (presence_.disconnected(userId)) {
            announce({.userId = userId, .status = std::string(kOffline), .lastSeen = clock_.now()});
        }
    });
    if (presence_.connected(userId)) {
        announce({.userId = userId, .status = std::string(kOnline), .lastSeen = clock_.now()});
    }
    return std::nullopt;
}

void Gateway::relay(socketio::Socket& sender, std::string_view event,
                    const socketio::Payload& args) {
    const auto* from = user_of(sender);
    if (!from) {
        return;
    }
    auto delivery = address_peer_event(event, args, *from);
    if (!delivery) {
        return;
    }
    // A user's own other devices may be addressed, never the sending socket itself.
    const std::string_view except =
        delivery->toUserId == *from ? std::string_view(sender.id()) : std::string_view();
    nsp_.emit_to(user_room(delivery->toUserId), event, std::move(delivery->payload), except);
}

void Gateway::announce(const PresenceChange& change) {
    if (auto recorded = hooks_.record_presence(change); !recorded) {
        log_failure("cannot record presence", recorded.error());
    }
    auto audience = hooks_.presence_audience(change.userId);
    if (!audience) {
        log_failure("cannot find who sees presence", audience.error());
        return;
    }
    for (const auto& viewer : audience.value()) {
        socketio::Payload payload;
        payload.args.emplace_back(boost::json::object{
            {"userId", change.userId},
            {"status", change.status},
            {"lastSeen", format_iso8601_utc(change.lastSeen)},
        });
        emit_to_user(viewer, kPresenceUpdate, std::move(payload));
    }
}

}  // namespace zelta::realtime
