#include "realtime/gateway.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json/object.hpp>

#include "common/realtime_events.h"
#include "net/log.h"
#include "realtime/peer_relay.h"

namespace zelta::realtime {

namespace {

namespace asio = boost::asio;

constexpr std::string_view kOnline = "online";
constexpr std::string_view kOffline = "offline";
constexpr std::string_view kUnauthorized = "Unauthorized";

constexpr std::string_view kChatId = "chatId";
constexpr std::string_view kUserId = "userId";
constexpr std::string_view kIsTyping = "isTyping";
constexpr std::string_view kNotAMember = "You are not a member of this chat";

constexpr std::string_view kMessage = "message";
constexpr std::string_view kSuccess = "success";
constexpr std::string_view kError = "error";

constexpr std::string_view kTooManyEvents = "Too many requests at once; try again shortly";

// What the gateway keeps on each socket it accepted: set once before the socket's first event,
// read-only after.
struct SocketState {
    SocketSignIn signIn;
    // Declared before the strand, so that it outlives it.
    std::shared_ptr<asio::thread_pool> pool;
    // The socket's events are handled here, one at a time and in arrival order.
    asio::strand<asio::thread_pool::executor_type> work;
    // Events posted to `work` and not yet finished.
    std::shared_ptr<std::atomic<int>> queued = std::make_shared<std::atomic<int>>(0);
    // The relays this socket was let make lately.
    std::shared_ptr<RelayGrants> grants = std::make_shared<RelayGrants>();
};

// What a grant to relay is for: the rule, the chat it names and the recipient.
std::string grant_key(const RelayScope& scope, std::string_view to) {
    return std::to_string(static_cast<int>(scope.rule)) + '|' + scope.chatId + '|' + scope.callId +
           '|' + std::string(to);
}

// The chat an event names: {"chatId": "..."} or, as some clients send it, the bare id.
std::optional<std::string> named_chat(const socketio::Payload& args) {
    if (args.args.empty()) {
        return std::nullopt;
    }
    const auto& first = args.args.front();
    const boost::json::value* id = &first;
    if (const auto* object = first.if_object()) {
        id = object->if_contains(kChatId);
    }
    if (id == nullptr || !id->is_string() || id->get_string().empty()) {
        return std::nullopt;
    }
    return std::string(id->get_string());
}

// The event's first argument, null when it has none.
const boost::json::value& first_argument(const socketio::Payload& args) {
    static const boost::json::value none;
    return args.args.empty() ? none : args.args.front();
}

void reply(const socketio::Ack& ack, boost::json::object body) {
    if (!ack.requested()) {
        return;
    }
    socketio::Payload payload;
    payload.args.emplace_back(std::move(body));
    ack(std::move(payload));
}

// {"success": true} or {"success": false, "error": "<text the client shows>"}.
void answer(const socketio::Ack& ack, std::optional<std::string_view> error) {
    boost::json::object body{{kSuccess, !error}};
    if (error) {
        body[kError] = *error;
    }
    reply(ack, std::move(body));
}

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
    net::log_line(net::LogLevel::Warn, std::string(what) + ": " + error.message +
                                           (error.detail.empty() ? "" : " (" + error.detail + ")"));
}

// A refused request: the client is told the error's text; a fault of ours is logged with its
// detail, which the client never sees.
void refuse(const socketio::Ack& ack, std::string_view what, const Error& error) {
    if (error.code == ErrorCode::Internal) {
        log_failure(what, error);
    }
    answer(ack, error.message);
}

}  // namespace

Gateway::Gateway(socketio::Namespace& nsp, const Clock& clock, GatewayHooks hooks,
                 std::size_t workerThreads)
    : nsp_(nsp),
      clock_(clock),
      hooks_(std::move(hooks)),
      workers_(std::make_shared<asio::thread_pool>(std::max<std::size_t>(1, workerThreads))),
      presenceWork_(asio::make_strand(workers_->get_executor())) {
    nsp_.on_connection(
        [this](const std::shared_ptr<socketio::Socket>& socket) { return accept(socket); });
}

Gateway::~Gateway() {
    workers_->stop();
    workers_->join();
}

std::string Gateway::user_room(std::string_view userId) { return "user:" + std::string(userId); }

std::string Gateway::chat_room(std::string_view chatId) { return "chat:" + std::string(chatId); }

const SocketSignIn* Gateway::sign_in_of(const socketio::Socket& socket) {
    const auto* state = std::any_cast<SocketState>(&socket.data());
    return state ? &state->signIn : nullptr;
}

const std::string* Gateway::user_of(const socketio::Socket& socket) {
    const auto* signIn = sign_in_of(socket);
    return signIn ? &signIn->userId : nullptr;
}

void Gateway::emit_to_users(const std::vector<std::string>& userIds, std::string_view event,
                            socketio::Payload payload) {
    if (userIds.empty()) {
        return;
    }
    deliver(emit_for_users(userIds, event, std::move(payload)));
}

RoomEmit Gateway::emit_for_users(const std::vector<std::string>& userIds, std::string_view event,
                                 socketio::Payload payload) {
    RoomEmit emit{.event = std::string(event), .payload = std::move(payload)};
    emit.rooms.reserve(userIds.size());
    for (const auto& userId : userIds) {
        emit.rooms.push_back(user_room(userId));
    }
    return emit;
}

void Gateway::join_bus(bus::MessageBus& bus, std::string instanceId, ClusterPresence* presence) {
    instanceId_ = std::move(instanceId);
    bus.on_message([this](std::string message) { hear(message); });
    bus_ = &bus;
    if (presence != nullptr) {
        cluster_ = presence;
        tendTimer_ = std::make_unique<asio::steady_timer>(presenceWork_);
        asio::post(presenceWork_, [this] { tend_cluster(); });
    }
}

void Gateway::deliver(BusCommand command) {
    if (bus_ != nullptr) {
        // Published before it is carried out here: the payload is moved into the local emit.
        const bool published = bus_->publish(encode_bus_message(instanceId_, command));
        // Said once per outage; the bus logs the outage itself.
        if (!published && !busDownSaid_.exchange(true)) {
            net::log_line(
                net::LogLevel::Warn,
                "realtime: the bus is down; deliveries reach this instance's sockets only");
        } else if (published && busDownSaid_.load(std::memory_order_relaxed)) {
            busDownSaid_ = false;
        }
    }
    apply(std::move(command));
}

void Gateway::apply(BusCommand command) {
    if (auto* emit = std::get_if<RoomEmit>(&command)) {
        // A call session ended: the grants to relay its signalling, on every socket here, are
        // checked again (and refused). Every instance hears the announcement to the members.
        if (emit->event == events::kCallSessionEnded) {
            membershipEpoch_.fetch_add(1);
        }
        if (emit->version) {
            std::lock_guard lock(versionedMutex_);
            if (latestEmits_.admit(emit->version->key, emit->version->version)) {
                nsp_.emit_to(emit->rooms, emit->event, std::move(emit->payload),
                             emit->exceptSocketId);
            }
            return;
        }
        nsp_.emit_to(emit->rooms, emit->event, std::move(emit->payload), emit->exceptSocketId);
    } else if (const auto* leave = std::get_if<RoomLeave>(&command)) {
        // Every grant to relay, on every socket here, is checked again.
        membershipEpoch_.fetch_add(1);
        const auto room = chat_room(leave->chatId);
        for (const auto& socket : nsp_.sockets_in(user_room(leave->userId))) {
            socket->leave(room);
        }
    } else if (const auto* session = std::get_if<SessionDisconnect>(&command)) {
        for (const auto& socket : nsp_.sockets_in(user_room(session->userId))) {
            if (const auto* signIn = sign_in_of(*socket);
                signIn && signIn->sessionId == session->sessionId) {
                socket->disconnect(true);
            }
        }
    } else if (const auto* user = std::get_if<UserDisconnect>(&command)) {
        for (const auto& socket : nsp_.sockets_in(user_room(user->userId))) {
            socket->disconnect(true);
        }
    }
}

// What another instance published: carried out here as it was there. This instance's own
// messages come back too, and were carried out when they were sent.
void Gateway::hear(std::string_view message) {
    if (encoded_by(message, instanceId_)) {
        return;
    }
    auto decoded = decode_bus_message(message);
    if (!decoded) {
        net::log_line(net::LogLevel::Warn, "realtime: ignored a bus message it cannot read");
        return;
    }
    apply(std::move(decoded->command));
}

std::optional<socketio::ConnectError> Gateway::accept(
    const std::shared_ptr<socketio::Socket>& socket) {
    const auto token = handshake_token(socket->handshake());
    if (!token) {
        return socketio::ConnectError{std::string(kUnauthorized)};
    }
    auto signIn = hooks_.authenticate(*token);
    if (!signIn) {
        return socketio::ConnectError{signIn.error().message};
    }
    const std::string userId = signIn.value().userId;
    // Set before the socket joins its user's room: disconnect_session reads it from other threads
    // once the room lists the socket.
    socket->data() = SocketState{.signIn = std::move(signIn).value(),
                                 .pool = workers_,
                                 .work = asio::make_strand(workers_->get_executor())};
    socket->join(user_room(userId));

    for (const auto event : peer_events()) {
        socket->on(std::string(event), [this, event](socketio::Socket& sender,
                                                     socketio::Payload args, socketio::Ack ack) {
            relay_event(sender, event, std::move(args), std::move(ack));
        });
    }
    register_chat_events(*socket);
    register_message_events(*socket);
    register_call_events(*socket);
    socket->on_disconnect([this, userId](socketio::Socket&, std::string_view) {
        const bool last = presence_.disconnected(userId);
        if (cluster_ != nullptr) {
            count_in_cluster(userId, false);
        } else if (last) {
            announce({.userId = userId, .status = std::string(kOffline), .lastSeen = clock_.now()});
        }
    });
    const bool first = presence_.connected(userId);
    if (cluster_ != nullptr) {
        count_in_cluster(userId, true);
    } else if (first) {
        announce({.userId = userId, .status = std::string(kOnline), .lastSeen = clock_.now()});
    }
    return std::nullopt;
}

void Gateway::on_event(socketio::Socket& socket, std::string_view event, SocketWork work) {
    socket.on(std::string(event),
              [this, work = std::move(work), event = std::string(event)](
                  socketio::Socket& sender, socketio::Payload args, socketio::Ack ack) {
                  queue_work(sender, event, work, std::move(args), std::move(ack));
              });
}

void Gateway::queue_work(socketio::Socket& sender, const std::string& event, const SocketWork& work,
                         socketio::Payload args, socketio::Ack ack) {
    const auto* state = std::any_cast<SocketState>(&sender.data());
    if (!state) {
        return;
    }
    if (state->queued->fetch_add(1) >= kMaxQueuedEventsPerSocket) {
        state->queued->fetch_sub(1);
        net::log_line(net::LogLevel::Warn, "refused " + event + " from " + state->signIn.userId +
                                               ": too many events waiting");
        answer(ack, kTooManyEvents);
        return;
    }
    asio::post(state->work, [work, event, queued = state->queued,
                             socket = sender.shared_from_this(), userId = state->signIn.userId,
                             args = std::move(args), ack = std::move(ack)]() mutable {
        const std::shared_ptr<void> done(nullptr, [&queued](void*) { queued->fetch_sub(1); });
        // Events queued before the socket was disconnected (its session revoked, say)
        // are not acted on.
        if (!socket->connected()) {
            return;
        }
        // An exception would end the worker thread and the whole service with it: the
        // client is told of an internal error instead, and the cause is logged.
        try {
            work(*socket, userId, std::move(args), ack);
        } catch (const std::exception& error) {
            refuse(ack, "cannot handle " + event, internal_error(error.what()));
        } catch (...) {
            refuse(ack, "cannot handle " + event, internal_error("unknown exception"));
        }
    });
}

// On the socket's network strand. A relay that needs no check, or whose check was granted
// lately, goes out from here when none of the socket's events waits on the workers (so that its
// events keep their order); any other takes its turn there, where the check may wait on the
// database. Handing each relay to a worker and back cost as much as the relay itself.
void Gateway::relay_event(socketio::Socket& sender, std::string_view event, socketio::Payload args,
                          socketio::Ack ack) {
    const auto* state = std::any_cast<SocketState>(&sender.data());
    if (!state) {
        return;
    }
    if (state->queued->load() == 0) {
        // As on the workers, an exception is logged and goes no further.
        try {
            const auto& from = state->signIn.userId;
            auto delivery = address_peer_event(event, args, from);
            if (!delivery) {
                return;
            }
            const auto scope = relay_scope(event, args);
            if (scope.rule == RelayRule::Anyone ||
                state->grants->holds(grant_key(scope, delivery->toUserId), membershipEpoch_.load(),
                                     RelayGrants::Clock::now())) {
                send_relayed(sender, from, event, std::move(*delivery));
                return;
            }
        } catch (const std::exception& error) {
            log_failure("cannot relay " + std::string(event), internal_error(error.what()));
            return;
        }
    }
    queue_work(
        sender, std::string(event),
        [this, event](socketio::Socket& socket, const std::string& from, socketio::Payload payload,
                      socketio::Ack) { relay(socket, from, event, payload); },
        std::move(args), std::move(ack));
}

void Gateway::relay(socketio::Socket& sender, const std::string& from, std::string_view event,
                    const socketio::Payload& args) {
    auto delivery = address_peer_event(event, args, from);
    if (!delivery) {
        return;
    }
    // Read before the check: a membership that changes while it runs voids the grant at once.
    const auto epoch = membershipEpoch_.load();
    if (!may_relay(event, args, from, delivery->toUserId)) {
        net::log_line(net::LogLevel::Warn, "dropped " + std::string(event) + " from " + from +
                                               " to " + delivery->toUserId +
                                               ": they share no chat it may pass in");
        return;
    }
    if (const auto* state = std::any_cast<SocketState>(&sender.data())) {
        state->grants->grant(grant_key(relay_scope(event, args), delivery->toUserId), epoch,
                             RelayGrants::Clock::now());
    }
    send_relayed(sender, from, event, std::move(*delivery));
}

void Gateway::send_relayed(socketio::Socket& sender, std::string_view from, std::string_view event,
                           PeerDelivery delivery) {
    // A user's own other devices may be addressed, never the sending socket itself.
    const std::string_view except =
        delivery.toUserId == from ? std::string_view(sender.id()) : std::string_view();
    deliver(RoomEmit{.rooms = {user_room(delivery.toUserId)},
                     .event = std::string(event),
                     .payload = std::move(delivery.payload),
                     .exceptSocketId = std::string(except)});
}

bool Gateway::may_relay(std::string_view event, const socketio::Payload& args,
                        std::string_view from, std::string_view to) const {
    const auto scope = relay_scope(event, args);
    switch (scope.rule) {
        case RelayRule::Anyone:
            return true;
        case RelayRule::ChatMembers:
            return !scope.chatId.empty() && member(scope.chatId, from) && member(scope.chatId, to);
        case RelayRule::CallMembers: {
            if (scope.callId.empty()) {
                return false;
            }
            auto chatId = hooks_.running_call_chat(scope.callId);
            if (!chatId) {
                log_failure("cannot look up a call session", chatId.error());
                return false;
            }
            return chatId.value() && member(*chatId.value(), from) && member(*chatId.value(), to);
        }
        case RelayRule::DirectChatPartners: {
            auto partners = hooks_.direct_chat_partners(from, to);
            if (!partners) {
                log_failure("cannot check for a direct chat", partners.error());
                return false;
            }
            return partners.value();
        }
    }
    return false;
}

// Counted in the cluster on the presence strand, where Redis may be waited for: the user comes
// online with their first socket on any instance and goes offline with their last on all.
void Gateway::count_in_cluster(const std::string& userId, bool connected) {
    asio::post(presenceWork_, [this, userId, connected] {
        auto count = connected ? cluster_->connected(userId) : cluster_->disconnected(userId);
        if (!count) {
            log_failure("cannot count presence in the cluster", count.error());
            return;
        }
        if (count.value().version != 0) {
            store_and_tell({.userId = userId,
                            .status = std::string(connected ? kOnline : kOffline),
                            .lastSeen = clock_.now(),
                            .version = count.value().version});
        }
    });
}

// Whether the user has a socket now: on any instance when counted in a cluster (on this one when
// Redis cannot say), else on this one.
bool Gateway::online_now(const std::string& userId) const {
    if (cluster_ != nullptr) {
        if (auto total = cluster_->sockets(userId)) {
            return total.value() > 0;
        }
    }
    return presence_.online(userId);
}

void Gateway::tend_cluster() {
    if (auto alive = cluster_->heartbeat(); !alive) {
        log_failure("cannot renew this instance in the cluster", alive.error());
    }
    auto gone = cluster_->sweep();
    if (!gone) {
        log_failure("cannot sweep the presence of stopped instances", gone.error());
    } else {
        for (const auto& user : gone.value()) {
            store_and_tell({.userId = user.userId,
                            .status = std::string(kOffline),
                            .lastSeen = clock_.now(),
                            .version = user.version});
        }
    }
    tendTimer_->expires_after(cluster_->tend_every());
    tendTimer_->async_wait([this](const boost::system::error_code& error) {
        if (!error) {
            tend_cluster();
        }
    });
}

// Without a cluster, changes are decided on this instance alone and versioned in the order the
// strand takes them: after the clock's microseconds, so that a version stored by an earlier run
// (or by a cluster on the same database) is overtaken.
void Gateway::announce(PresenceChange change) {
    asio::post(presenceWork_, [this, change = std::move(change)]() mutable {
        change.version = next_local_version();
        store_and_tell(change);
    });
}

std::int64_t Gateway::next_local_version() {
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.now().time_since_epoch())
            .count();
    lastLocalVersion_ = std::max(lastLocalVersion_ + 1, static_cast<std::int64_t>(now));
    return lastLocalVersion_;
}

// On the presence strand.
void Gateway::store_and_tell(const PresenceChange& change) {
    try {
        store_and_tell_presence(change);
    } catch (const std::exception& error) {
        log_failure("cannot announce presence", internal_error(error.what()));
    }
}

void Gateway::store_and_tell_presence(const PresenceChange& change) {
    // Counting a socket and posting its announcement are two steps, so announcements from two
    // threads can arrive here out of order; one that no longer holds is dropped, and the one
    // that does (queued too) is stored and told.
    if (online_now(change.userId) != (change.status == kOnline)) {
        return;
    }
    // Decided on other instances, changes can also cross on their way here: one older than the
    // stored one is not stored, and not told (the later one is, or was).
    if (auto recorded = hooks_.record_presence(change); !recorded) {
        log_failure("cannot record presence", recorded.error());
    } else if (!recorded.value()) {
        return;
    }
    auto audience = hooks_.presence_audience(change.userId);
    if (!audience) {
        log_failure("cannot find who sees presence", audience.error());
        return;
    }
    if (audience.value().empty()) {
        return;
    }
    socketio::Payload payload;
    payload.args.emplace_back(boost::json::object{
        {"userId", change.userId},
        {"status", change.status},
        {"lastSeen", format_iso8601_utc(change.lastSeen)},
    });
    auto emit = emit_for_users(audience.value(), events::kPresenceUpdate, std::move(payload));
    // Every instance hands the watchers' sockets the user's changes in version order, whichever
    // instance told them first.
    emit.version = EmitVersion{.key = "presence:" + change.userId, .version = change.version};
    deliver(std::move(emit));
}

void Gateway::leave_chat_room(std::string_view userId, std::string_view chatId) {
    deliver(RoomLeave{.userId = std::string(userId), .chatId = std::string(chatId)});
}

// The client is sent a namespace disconnect ("io server disconnect" on its side, after which it
// does not reconnect by itself) and the connection is closed.
void Gateway::disconnect_session(std::string_view userId, std::string_view sessionId) {
    deliver(SessionDisconnect{.userId = std::string(userId), .sessionId = std::string(sessionId)});
}

void Gateway::disconnect_user(std::string_view userId) {
    deliver(UserDisconnect{.userId = std::string(userId)});
}

bool Gateway::member(std::string_view chatId, std::string_view userId) const {
    auto isMember = hooks_.is_member(chatId, userId);
    if (!isMember) {
        log_failure("cannot check chat membership", isMember.error());
        return false;
    }
    return isMember.value();
}

void Gateway::register_chat_events(socketio::Socket& socket) {
    on_event(socket, events::kChatJoin,
             [this](socketio::Socket& sender, const std::string& userId, socketio::Payload args,
                    socketio::Ack ack) {
                 const auto chatId = named_chat(args);
                 if (!chatId || !member(*chatId, userId)) {
                     answer(ack, kNotAMember);
                     return;
                 }
                 sender.join(chat_room(*chatId));
                 answer(ack, std::nullopt);
             });
    on_event(socket, events::kChatLeave,
             [](socketio::Socket& sender, const std::string&, socketio::Payload args,
                socketio::Ack ack) {
                 if (const auto chatId = named_chat(args)) {
                     sender.leave(chat_room(*chatId));
                 }
                 answer(ack, std::nullopt);
             });
    on_event(socket, events::kTypingStart,
             [this](socketio::Socket& sender, const std::string& userId, socketio::Payload args,
                    socketio::Ack) { typing(sender, userId, args, true); });
    on_event(socket, events::kTypingStop,
             [this](socketio::Socket& sender, const std::string& userId, socketio::Payload args,
                    socketio::Ack) { typing(sender, userId, args, false); });
    on_event(socket, events::kMessageTyping,
             [this](socketio::Socket& sender, const std::string& userId, socketio::Payload args,
                    socketio::Ack) {
                 const auto* object = args.args.empty() ? nullptr : args.args.front().if_object();
                 const auto* flag = object ? object->if_contains(kIsTyping) : nullptr;
                 typing(sender, userId, args,
                        flag != nullptr && flag->is_bool() && flag->get_bool());
             });
}

// Sending and deleting are the service's own operations: the hooks do them and announce them to
// the members; the socket's answer follows, so the sender's devices have "message:new" first.
void Gateway::register_message_events(socketio::Socket& socket) {
    on_event(socket, events::kMessageSend,
             [this](socketio::Socket&, const std::string& userId, socketio::Payload args,
                    socketio::Ack ack) {
                 auto sent = hooks_.send_message(userId, first_argument(args));
                 if (!sent) {
                     refuse(ack, "cannot send a message", sent.error());
                     return;
                 }
                 reply(ack, {{kSuccess, true}, {kMessage, std::move(sent).value()}});
             });
    on_event(socket, events::kMessageDelete,
             [this](socketio::Socket&, const std::string& userId, socketio::Payload args,
                    socketio::Ack ack) {
                 if (auto deleted = hooks_.delete_message(userId, first_argument(args)); !deleted) {
                     refuse(ack, "cannot delete a message", deleted.error());
                     return;
                 }
                 answer(ack, std::nullopt);
             });
}

// The call session events are the call handlers' to do; the socket's answer follows what they
// announced. "call:health" is the client's diagnostics and is accepted without a word.
void Gateway::register_call_events(socketio::Socket& socket) {
    for (const auto event : events::kCallCommands) {
        on_event(socket, event,
                 [this, event](socketio::Socket&, const std::string& userId, socketio::Payload args,
                               socketio::Ack ack) {
                     if (auto done = hooks_.call_event(userId, event, first_argument(args));
                         !done) {
                         refuse(ack, "cannot handle " + std::string(event), done.error());
                         return;
                     }
                     answer(ack, std::nullopt);
                 });
    }
    socket.on(
        std::string(events::kCallHealth),
        [](socketio::Socket&, socketio::Payload, socketio::Ack ack) { answer(ack, std::nullopt); });
}

// Typing goes to the chat's room: the members who have it open, the typist's own socket left
// out. A socket that has not joined the room must be a member to be heard.
void Gateway::typing(socketio::Socket& sender, const std::string& userId,
                     const socketio::Payload& args, bool started) {
    const auto chatId = named_chat(args);
    if (!chatId) {
        return;
    }
    const auto room = chat_room(*chatId);
    if (!sender.rooms().contains(room) && !member(*chatId, userId)) {
        return;
    }
    socketio::Payload payload;
    payload.args.emplace_back(boost::json::object{{kChatId, *chatId}, {kUserId, userId}});
    deliver(RoomEmit{.rooms = {room},
                     .event = std::string(started ? events::kUserTyping : events::kUserTypingStop),
                     .payload = std::move(payload),
                     .exceptSocketId = sender.id()});
}

}  // namespace zelta::realtime
