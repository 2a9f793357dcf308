#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "socketio/server.h"

// What one service instance tells the others over the bus, so that a user on any instance is
// reached as if every socket were on one. Each message is one JSON object; the format is
// documented in the service's README for other implementations to join the bus.
namespace zelta::realtime {

// Marks an emit as one version of something that changes (a user's presence, "presence:<id>"):
// an instance that has carried out an emit with the same key and a version as large or larger
// drops it, so that versions decided on different instances never reach a socket out of order.
struct EmitVersion {
    std::string key{};
    std::int64_t version = 0;  // positive
};

// An event for every socket in any of the rooms ("user:<id>", "chat:<id>"), once each, but the
// one that sent it. A message to every member of a group is one emit to all their rooms.
struct RoomEmit {
    std::vector<std::string> rooms{};
    std::string event{};
    socketio::Payload payload{};
    std::string exceptSocketId{};
    std::optional<EmitVersion> version{};
};

// The user's sockets stop following a chat's room.
struct RoomLeave {
    std::string userId{};
    std::string chatId{};
};

// The sockets opened with a session are closed.
struct SessionDisconnect {
    std::string userId{};
    std::string sessionId{};
};

// Every socket of a user is closed.
struct UserDisconnect {
    std::string userId{};
};

using BusCommand = std::variant<RoomEmit, RoomLeave, SessionDisconnect, UserDisconnect>;

struct BusMessage {
    std::string from{};  // the publishing instance
    BusCommand command{};
};

std::string encode_bus_message(std::string_view from, const BusCommand& command);
inline std::string encode_bus_message(const BusMessage& message) {
    return encode_bus_message(message.from, message.command);
}
// Whether `text` is a message this implementation encoded for instance `from`, told from its
// first bytes without reading the rest: an instance hears its own messages back from the bus.
bool encoded_by(std::string_view text, std::string_view from);
// Nothing when `text` is not a message this version understands.
std::optional<BusMessage> decode_bus_message(std::string_view text);

}  // namespace zelta::realtime
