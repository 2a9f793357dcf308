#pragma once

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bus/message_bus.h"
#include "common/clock.h"
#include "common/result.h"
#include "realtime/bus_message.h"
#include "realtime/cluster_presence.h"
#include "realtime/latest_versions.h"
#include "realtime/peer_relay.h"
#include "realtime/presence_tracker.h"
#include "realtime/relay_grants.h"
#include "socketio/server.h"

// The service's realtime side on the main namespace: who a socket belongs to, where events for a
// user go, the relay of peer-addressed events and presence.
namespace zelta::realtime {

struct PresenceChange {
    std::string userId;
    std::string status;  // "online" or "offline"
    TimePoint lastSeen;
    // Larger for every later change of the user's, on whichever instance it was decided.
    std::int64_t version = 0;
};

// The sign-in a socket speaks for: its user and the session whose access token opened it.
struct SocketSignIn {
    std::string userId;
    std::string sessionId;
};

// How a gateway without the chat operations (a benchmark's) refuses messages sent or deleted over
// a socket.
inline Error messages_unavailable() {
    return Error{.code = ErrorCode::Unavailable,
                 .message = "Messages cannot be sent or deleted over this connection"};
}

// What the gateway asks of the rest of the service. `authenticate` runs on the connecting socket's
// strand; the others run on the gateway's worker threads, where they may block on the database.
struct GatewayHooks {
    // The sign-in an access token speaks for, or the refusal ("Invalid token", "Token
    // expired"...).
    std::function<Result<SocketSignIn>(std::string_view accessToken)> authenticate;
    // Stores a presence change unless a later one of the user's is stored already; false then
    // (or when the user is gone), and the change is not announced.
    std::function<Result<bool>(const PresenceChange&)> record_presence;
    // The users who see someone's presence: those who share a chat with them.
    std::function<Result<std::vector<std::string>>(std::string_view userId)> presence_audience;
    // Whether the user is a member of the chat: who may follow a chat's room, type in it, and
    // exchange its history or a call's signalling with another member. Without it no one is a
    // member.
    std::function<Result<bool>(std::string_view chatId, std::string_view userId)> is_member =
        [](std::string_view, std::string_view) -> Result<bool> { return false; };
    // The chat of the running call session `callId`, none when there is no such session or it
    // has ended: a call's media signalling passes between that chat's members while it runs.
    // Without it no call runs.
    std::function<Result<std::optional<std::string>>(std::string_view callId)> running_call_chat =
        [](std::string_view) -> Result<std::optional<std::string>> {
        return std::optional<std::string>();
    };
    // Whether the two users share a direct chat: who may send each other files device to device.
    // Without it no one does.
    std::function<Result<bool>(std::string_view userId, std::string_view otherUserId)>
        direct_chat_partners =
            [](std::string_view, std::string_view) -> Result<bool> { return false; };
    // "message:send" and "message:delete" from the user's socket, done as their HTTP routes do
    // them. `payload` is the event's first argument as the client sent it (null when there is
    // none). Sending answers the stored message's record. A refusal's message is the text the
    // client is shown. Without them both are refused.
    std::function<Result<boost::json::object>(std::string_view userId,
                                              const boost::json::value& payload)>
        send_message =
            [](std::string_view, const boost::json::value&) -> Result<boost::json::object> {
        return messages_unavailable();
    };
    std::function<Result<void>(std::string_view userId, const boost::json::value& payload)>
        delete_message = [](std::string_view, const boost::json::value&) -> Result<void> {
        return messages_unavailable();
    };
    // "call:join", "call:leave", "call:missed" and "call:media-state" from the user's socket,
    // done by the call sessions (which announce what changed). `payload` is the event's first
    // argument (null when there is none). A refusal's message is the text the client is shown.
    // Without it they are refused.
    std::function<Result<void>(std::string_view userId, std::string_view event,
                               const boost::json::value& payload)>
        call_event =
            [](std::string_view, std::string_view, const boost::json::value&) -> Result<void> {
        return Error{.code = ErrorCode::Unavailable,
                     .message = "Calls are not available over this connection"};
    };
};

// Every event a socket sends is handled on the gateway's worker threads, one at a time per socket
// and in the order it arrived: the checks and writes behind them wait on the database, which must
// never stall the network threads that serve every other connection. Acknowledgements and
// deliveries go back to each connection's own strand.
class Gateway {
public:
    // How many of a socket's events may wait for the worker threads at once. A client far ahead
    // of its answers is refused, so that one socket cannot fill the queue every other socket
    // waits in; the bound leaves room for bursts a client really sends (a call's candidates, a
    // relay to every member of a group).
    static constexpr int kMaxQueuedEventsPerSocket = 512;

    Gateway(socketio::Namespace& nsp, const Clock& clock, GatewayHooks hooks,
            std::size_t workerThreads = 2);
    // Waits for the work already started; work not yet started is dropped. The server's threads
    // must have stopped first: its sockets call back into the gateway until they do.
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // The room every socket of the user joins.
    static std::string user_room(std::string_view userId);
    // The room a member's sockets join while the chat is open on their screen.
    static std::string chat_room(std::string_view chatId);
    // The signed-in user of a socket the gateway accepted.
    static const std::string* user_of(const socketio::Socket& socket);
    // The sign-in of a socket the gateway accepted.
    static const SocketSignIn* sign_in_of(const socketio::Socket& socket);

    // Sends one event to every socket of each of the users: encoded once, and one message on
    // the bus for all of them. Thread-safe.
    void emit_to_users(const std::vector<std::string>& userIds, std::string_view event,
                       socketio::Payload payload = {});

    // The user left the chat (or it was deleted): their sockets stop following its room.
    // Thread-safe.
    void leave_chat_room(std::string_view userId, std::string_view chatId);

    // The session was revoked: the server ends the connections it opened, leaving the user's
    // other sessions connected. Thread-safe.
    void disconnect_session(std::string_view userId, std::string_view sessionId);
    // The account is gone: the server ends every connection of the user. Thread-safe.
    void disconnect_user(std::string_view userId);

    const PresenceTracker& presence() const { return presence_; }

    // From now on, every delivery above (and every relayed or typing event) also goes out on
    // `bus` to the other instances, and what they publish there reaches this instance's sockets.
    // `instanceId` tells this instance's own messages apart. Called before the first connection;
    // the bus must outlive the gateway's use of it.
    // With `presence`, users are online from their first socket on any instance to the end of
    // their last on all, and the users of instances that stopped are announced offline.
    void join_bus(bus::MessageBus& bus, std::string instanceId,
                  ClusterPresence* presence = nullptr);

private:
    using WorkStrand = boost::asio::strand<boost::asio::thread_pool::executor_type>;
    // What the event handlers of one socket are given, on the worker threads.
    using SocketWork = std::function<void(socketio::Socket&, const std::string& userId,
                                          socketio::Payload args, socketio::Ack ack)>;

    // Handles `event` with `work` on the socket's work strand.
    void on_event(socketio::Socket& socket, std::string_view event, SocketWork work);
    void queue_work(socketio::Socket& sender, const std::string& event, const SocketWork& work,
                    socketio::Payload args, socketio::Ack ack);
    void relay_event(socketio::Socket& sender, std::string_view event, socketio::Payload args,
                     socketio::Ack ack);
    void send_relayed(socketio::Socket& sender, std::string_view from, std::string_view event,
                      PeerDelivery delivery);
    void register_chat_events(socketio::Socket& socket);
    void register_message_events(socketio::Socket& socket);
    void register_call_events(socketio::Socket& socket);
    bool member(std::string_view chatId, std::string_view userId) const;
    void typing(socketio::Socket& sender, const std::string& userId, const socketio::Payload& args,
                bool started);
    std::optional<socketio::ConnectError> accept(const std::shared_ptr<socketio::Socket>& socket);
    void relay(socketio::Socket& sender, const std::string& from, std::string_view event,
               const socketio::Payload& args);
    bool may_relay(std::string_view event, const socketio::Payload& args, std::string_view from,
                   std::string_view to) const;
    static RoomEmit emit_for_users(const std::vector<std::string>& userIds, std::string_view event,
                                   socketio::Payload payload);
    // Carries out `command` for this instance's sockets and, on a bus, tells the others.
    void deliver(BusCommand command);
    // Carries out `command` for this instance's sockets only.
    void apply(BusCommand command);
    void hear(std::string_view message);
    void announce(PresenceChange change);
    std::int64_t next_local_version();
    void count_in_cluster(const std::string& userId, bool connected);
    bool online_now(const std::string& userId) const;
    void tend_cluster();
    void store_and_tell(const PresenceChange& change);
    void store_and_tell_presence(const PresenceChange& change);

    socketio::Namespace& nsp_;
    const Clock& clock_;
    const GatewayHooks hooks_;
    PresenceTracker presence_;
    bus::MessageBus* bus_ = nullptr;
    // Moves whenever a member leaves a chat or a call session ends (here or, heard on the bus,
    // anywhere): grants to relay given before are checked again.
    std::atomic<std::uint64_t> membershipEpoch_{0};
    // Versioned emits (presence) carried out on this instance, guarded so that the order they
    // are admitted in is the order they are handed to the sockets.
    std::mutex versionedMutex_;
    LatestVersions latestEmits_;
    std::atomic<bool> busDownSaid_{false};
    std::string instanceId_;
    // Last, so that it is stopped and joined before anything its work uses goes away.
    // Shared with every accepted socket, whose work strand lives on it: a socket the network side
    // lets go of after the gateway is gone must still find the pool its strand belongs to.
    std::shared_ptr<boost::asio::thread_pool> workers_;
    // Presence changes are stored and announced in the order they happen.
    WorkStrand presenceWork_;
    // The version of the last presence change decided here without a cluster; on the strand.
    std::int64_t lastLocalVersion_ = 0;
    ClusterPresence* cluster_ = nullptr;
    // Renews this instance and sweeps stopped ones, on the presence strand.
    std::unique_ptr<boost::asio::steady_timer> tendTimer_;
};

}  // namespace zelta::realtime
