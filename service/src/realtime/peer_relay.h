#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "socketio/server.h"

// Peer-addressed events: signalling between two users' devices (history repair, calls, file
// transfers) that the service passes on without reading. The sender names the recipient in
// `toUserId`; the service delivers to that user only and stamps who sent it.
namespace zelta::realtime {

// The events relayed this way.
bool is_peer_event(std::string_view event);
// Every peer event, for registering handlers.
std::span<const std::string_view> peer_events();

struct PeerDelivery {
    std::string toUserId;
    socketio::Payload payload;  // what the recipient receives
};

// Where a peer event from `fromUserId` goes and what it carries: the sender's object with
// `fromUserId` set by us, whatever the sender wrote there (a public-file request also gets
// `requesterUserId`). Nothing when the first argument is not an object with a non-empty
// `toUserId` text.
std::optional<PeerDelivery> address_peer_event(std::string_view event,
                                               const socketio::Payload& args,
                                               std::string_view fromUserId);

// Who may reach whom with a peer event.
enum class RelayRule {
    // Anyone the sender names (public files; their download tickets will bind them).
    Anyone,
    // Sender and recipient are both members of the `chatId` the event names: history repair
    // exchanges a chat's messages.
    ChatMembers,
    // Sender and recipient are both members of the chat of the running call session the event
    // names in `callId`: a call's media signalling passes while the call runs, and only there.
    CallMembers,
    // Sender and recipient are the two members of a direct chat: files go device to device only
    // there.
    DirectChatPartners,
};

struct RelayScope {
    RelayRule rule = RelayRule::Anyone;
    std::string chatId;  // for ChatMembers; empty when the event names none, which is refused
    std::string callId;  // for CallMembers; empty when the event names none, which is refused
};
RelayScope relay_scope(std::string_view event, const socketio::Payload& args);

}  // namespace zelta::realtime
