#pragma once

// A Socket.IO v5 server: namespaces, sockets, rooms, events with
// acknowledgements in both directions and binary attachments, on top of the
// Engine.IO server. It knows nothing about the application using it.
//
//     socketio::Server io(ioContext, {.engine = {.ping_interval = 25s}});
//     io.of("/").on_connection([](const std::shared_ptr<socketio::Socket>& socket)
//                                  -> std::optional<socketio::ConnectError> {
//         if (!valid(socket->handshake().auth)) return socketio::ConnectError{"Invalid token"};
//         socket->join("user:42");
//         socket->on("ping", [](socketio::Socket& s, socketio::Payload args, socketio::Ack ack) {
//             ack(std::move(args));
//         });
//         return std::nullopt;  // accepted
//     });
//     httpServer.mount("/socket.io/", io.endpoint());
//
// Threads: a connection's handlers (on_connection, events, disconnect, ack
// callbacks) run on that connection's strand, one at a time. emit, join,
// leave, disconnect and the Namespace broadcasts may be called from any
// thread.

#include <any>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "socketio/engine.h"
#include "socketio/packet.h"

namespace zelta::socketio {

struct ServerOptions {
    EngineOptions engine;
    // A connection that has joined no namespace within this time is closed.
    std::chrono::milliseconds connect_timeout{45'000};
};

// Event arguments (without the event name). Binary arguments sit in
// `binaries`; `args` holds a placeholder where each belongs.
struct Payload {
    boost::json::array args;
    std::vector<std::string> binaries;

    // Stores `bytes` and returns the placeholder to put into `args`.
    boost::json::value add_binary(std::string bytes);
};

// What the client said when it connected to a namespace.
struct Handshake {
    boost::json::value auth = boost::json::object{};  // the CONNECT payload
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string address;
    std::chrono::system_clock::time_point issued;
};

// Refuses a connection; the client's "connect_error" gets an Error whose
// message is `message` and whose `data` is `data` (left out when null).
struct ConnectError {
    std::string message;
    boost::json::value data = nullptr;
};

class Socket;

// The reply to a client's acknowledgement request. Copyable; the first call
// answers, later calls and calls on a disconnected socket do nothing.
class Ack {
public:
    Ack() = default;
    Ack(std::weak_ptr<Socket> socket, std::uint64_t id);
    bool requested() const { return state_ != nullptr; }
    void operator()(Payload reply = {}) const;

private:
    struct State {
        std::weak_ptr<Socket> socket;
        std::uint64_t id = 0;
        std::atomic<bool> used{false};
    };
    std::shared_ptr<State> state_;
};

using EventHandler = std::function<void(Socket&, Payload args, Ack ack)>;
using DisconnectHandler = std::function<void(Socket&, std::string_view reason)>;
// Called with the client's reply, or nullopt when none came in time or the
// socket disconnected first.
using AckCallback = std::function<void(std::optional<Payload> reply)>;
// Decides on a connection: nullopt accepts, a ConnectError refuses.
using ConnectionHandler =
    std::function<std::optional<ConnectError>(const std::shared_ptr<Socket>&)>;

class Client;
class Namespace;

// One client's presence in one namespace.
class Socket : public std::enable_shared_from_this<Socket> {
public:
    Socket(std::string id, Namespace& nsp, std::weak_ptr<Client> client,
           const std::shared_ptr<EngineSession>& session, Handshake handshake);

    const std::string& id() const { return id_; }
    const std::string& nsp() const;
    const Handshake& handshake() const { return handshake_; }
    bool connected() const { return connected_; }

    // Application state (for example the authenticated user). Set it in the
    // connection handler; read it anywhere afterwards.
    std::any& data() { return data_; }
    const std::any& data() const { return data_; }

    // Handlers: register them in the connection handler or in an event
    // handler (on the strand), not from other threads.
    void on(std::string event, EventHandler handler);
    void on_disconnect(DisconnectHandler handler);

    void emit(std::string_view event, Payload payload = {});
    void emit_with_ack(std::string_view event, Payload payload, AckCallback callback,
                       std::chrono::milliseconds timeout);

    void join(const std::string& room);
    void leave(const std::string& room);
    std::set<std::string> rooms() const;

    // Leaves the namespace ("server namespace disconnect"); with
    // `closeConnection` also ends the underlying connection.
    void disconnect(bool closeConnection = false);

private:
    friend class Client;
    friend class Ack;
    friend class Namespace;

    // On the strand.
    void dispatch_event(Packet packet);
    void dispatch_ack(Packet packet);
    void closed(std::string_view reason);
    void send_packet(const Packet& packet);
    void send_frames(std::vector<OutFrame> frames);
    void send_now(std::vector<OutFrame> frames);  // on the strand, once connected

    const std::string id_;
    Namespace& nsp_;
    const std::weak_ptr<Client> client_;
    // The connection's strand, and the connection itself, held weakly: the
    // connection owns its client, which owns this socket.
    const asio::any_io_executor strand_;
    const std::weak_ptr<EngineSession> session_;
    const Handshake handshake_;
    std::any data_;
    std::atomic<bool> connected_{false};

    // Strand only.
    bool left_ = false;  // disconnected, or refused by the connection handler
    // Emitted before the CONNECT reply went out; sent right after it.
    std::vector<std::vector<OutFrame>> early_;
    std::unordered_map<std::string, EventHandler> handlers_;
    std::vector<DisconnectHandler> disconnectHandlers_;
    struct PendingAck {
        AckCallback callback;
        std::shared_ptr<asio::steady_timer> timer;
    };
    std::unordered_map<std::uint64_t, PendingAck> pendingAcks_;
    std::atomic<std::uint64_t> nextAckId_{0};
};

class Namespace {
public:
    explicit Namespace(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Before the server runs. Without a handler every connection is accepted.
    void on_connection(ConnectionHandler handler) { onConnection_ = std::move(handler); }

    // To every socket of this namespace, or of a room (optionally but one).
    void emit(std::string_view event, Payload payload = {});
    void emit_to(const std::string& room, std::string_view event, Payload payload = {},
                 std::string_view exceptSocketId = {});
    // To every socket in any of the rooms, once each, encoded once for all of them.
    void emit_to(const std::vector<std::string>& rooms, std::string_view event,
                 Payload payload = {}, std::string_view exceptSocketId = {});

    std::vector<std::shared_ptr<Socket>> sockets_in(const std::string& room) const;
    std::size_t socket_count() const;

private:
    friend class Client;
    friend class Socket;

    void add(const std::shared_ptr<Socket>& socket);
    void remove(const Socket& socket);
    void join(const std::shared_ptr<Socket>& socket, const std::string& room);
    void leave(const Socket& socket, const std::string& room);
    std::set<std::string> rooms_of(const Socket& socket) const;
    void broadcast(const std::vector<std::shared_ptr<Socket>>& targets, std::string_view event,
                   Payload payload);

    const std::string name_;
    ConnectionHandler onConnection_;

    // Held only to look up or copy out targets; sends happen after release.
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Socket>> sockets_;
    std::unordered_map<std::string, std::map<std::string, std::weak_ptr<Socket>>> rooms_;
    std::unordered_map<std::string, std::set<std::string>> roomsBySocket_;
};

class Server {
public:
    Server(asio::io_context& io, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The namespace called `name` ("/" is the main one), created on first
    // use. Before the server runs; connections to unknown namespaces are
    // refused with "Invalid namespace".
    Namespace& of(std::string_view name);

    // To mount on the HTTP server, usually under "/socket.io/".
    std::shared_ptr<net::Endpoint> endpoint() const { return engine_; }

    // Ends every connection. Thread-safe.
    void close();
    std::size_t connection_count() const { return engine_->session_count(); }

private:
    friend class Client;
    Namespace* find(std::string_view name);

    const ServerOptions options_;
    std::map<std::string, std::unique_ptr<Namespace>, std::less<>> namespaces_;
    std::shared_ptr<EngineServer> engine_;
};

}  // namespace zelta::socketio
