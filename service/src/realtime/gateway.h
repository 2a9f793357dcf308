#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "realtime/presence_tracker.h"
#include "socketio/server.h"

// The service's realtime side on the main namespace: who a socket belongs to, where events for a
// user go, the relay of peer-addressed events and presence.
namespace zelta::realtime {

struct PresenceChange {
    std::string userId;
    std::string status;  // "online" or "offline"
    TimePoint lastSeen;
};

// What the gateway asks of the rest of the service. Each may be called from any thread.
struct GatewayHooks {
    // The user an access token speaks for, or the refusal ("Invalid token", "Token expired"...).
    std::function<Result<std::string>(std::string_view accessToken)> authenticate;
    // Stores a presence change.
    std::function<Result<void>(const PresenceChange&)> record_presence;
    // The users who see someone's presence: those who share a chat with them.
    std::function<Result<std::vector<std::string>>(std::string_view userId)> presence_audience;
};

class Gateway {
public:
    Gateway(socketio::Namespace& nsp, const Clock& clock, GatewayHooks hooks);
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // The room every socket of the user joins.
    static std::string user_room(std::string_view userId);
    // The signed-in user of a socket the gateway accepted.
    static const std::string* user_of(const socketio::Socket& socket);

    // Sends an event to every socket of the user. Thread-safe.
    void emit_to_user(std::string_view userId, std::string_view event,
                      socketio::Payload payload = {});

    const PresenceTracker& presence() const { return presence_; }

private:
    std::optional<socketio::ConnectError> accept(const std::shared_ptr<socketio::Socket>& socket);
    void relay(socketio::Socket& sender, std::string_view event, const socketio::Payload& args);
    void announce(const PresenceChange& change);

    socketio::Namespace& nsp_;
    const Clock& clock_;
    const GatewayHooks hooks_;
    PresenceTracker presence_;
};

}  // namespace zelta::realtime
