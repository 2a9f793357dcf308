#include "socketio/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json/serialize.hpp>
#include <unordered_set>

#include "net/log.h"
#include "net/text.h"

namespace zelta::socketio {

namespace {

constexpr std::size_t kSocketIdLength = 20;

std::vector<OutFrame> to_frames(const Packet& packet) {
    auto encoded = encode_packet(packet);
    std::vector<OutFrame> frames;
    frames.reserve(1 + encoded.binaries.size());
    frames.push_back(OutFrame::text(EnginePacketType::Message, encoded.text));
    for (auto& binary : encoded.binaries) {
        frames.push_back(OutFrame::bytes(std::move(binary)));
    }
    return frames;
}

Packet event_packet(std::string_view nsp, std::string_view event, Payload payload) {
    boost::json::array data;
    data.reserve(payload.args.size() + 1);
    data.emplace_back(event);
    for (auto& arg : payload.args) {
        data.push_back(std::move(arg));
    }
    return Packet{PacketType::Event, std::string(nsp), std::nullopt, std::move(data),
                  std::move(payload.binaries)};
}

// Runs an application callback; its exceptions stop here.
template <typename F>
void guarded(std::string_view what, F&& callback) {
    try {
        callback();
    } catch (const std::exception& error) {
        net::log_line(net::LogLevel::Error,
                      "realtime: " + std::string(what) + " failed: " + error.what());
    } catch (...) {
        net::log_line(net::LogLevel::Error, "realtime: " + std::string(what) + " failed");
    }
}

}  // namespace

boost::json::value Payload::add_binary(std::string bytes) {
    binaries.push_back(std::move(bytes));
    return binary_placeholder(binaries.size() - 1);
}

// ---------------------------------------------------------------- client

// The Socket.IO side of one Engine.IO session: decodes its packets and owns
// its sockets, one per namespace. Lives on the session's strand.
class Client final : public SessionListener, public std::enable_shared_from_this<Client> {
public:
    Client(Server& server, std::shared_ptr<EngineSession> session)
        : server_(server),
          session_(session),
          decoder_(server.options_.engine.max_payload),
          connectTimer_(session->strand()) {}

    void start(std::chrono::milliseconds connectTimeout) {
        connectTimer_.expires_after(connectTimeout);
        connectTimer_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
            auto self = weak.lock();
            if (!ec && self && self->sockets_.empty()) {
                self->close("connect timeout");
            }
        });
    }

    void on_message(std::string data, bool binary) override {
        const auto self = shared_from_this();  // the session may drop us meanwhile
        auto outcome = binary ? decoder_.add_binary(std::move(data)) : decoder_.add_text(data);
        if (auto* packet = std::get_if<Packet>(&outcome)) {
            on_packet(std::move(*packet));
        } else if (auto* failure = std::get_if<PacketDecoder::Failure>(&outcome)) {
            net::log_line(net::LogLevel::Debug,
                          "realtime: closing a client that sent a "
                          "malformed packet: " +
                              failure->reason);
            close("parse error");
        }
    }

    void on_close(std::string_view reason) override {
        const auto self = shared_from_this();
        connectTimer_.cancel();
        auto sockets = std::move(sockets_);
        sockets_.clear();
        for (auto& [nsp, socket] : sockets) {
            socket->closed(reason);
        }
    }

    // The socket of `nsp` has left (on the strand).
    void remove(const std::string& nsp) { sockets_.erase(nsp); }

private:
    void on_packet(Packet packet) {
        const auto it = sockets_.find(packet.nsp);
        if (packet.type == PacketType::Connect) {
            if (it != sockets_.end()) {
                invalid_state();
                return;
            }
            connect(std::move(packet));
            return;
        }
        if (it == sockets_.end()) {
            invalid_state();
            return;
        }
        const auto socket = it->second;
        switch (packet.type) {
            case PacketType::Disconnect:
                sockets_.erase(it);
                socket->closed("client namespace disconnect");
                return;
            case PacketType::Event:
            case PacketType::BinaryEvent:
                socket->dispatch_event(std::move(packet));
                return;
            case PacketType::Ack:
            case PacketType::BinaryAck:
                socket->dispatch_ack(std::move(packet));
                return;
            case PacketType::Connect:
            case PacketType::ConnectError:
                invalid_state();
                return;
        }
    }

    // A packet that makes no sense now (an event for a namespace the client
    // has not joined, a second CONNECT): the reference server closes.
    void invalid_state() { close("parse error"); }

    // The session owns this client, which therefore refers to it weakly.
    void send(std::vector<OutFrame> frames) {
        if (auto session = session_.lock()) {
            session->send(std::move(frames));
        }
    }
    void close(std::string reason) {
        if (auto session = session_.lock()) {
            session->close(std::move(reason));
        }
    }

    void refuse(const std::string& nsp, const ConnectError& error) {
        boost::json::object data{{"message", error.message}};
        if (!error.data.is_null()) {
            data["data"] = error.data;
        }
        send(to_frames(Packet{PacketType::ConnectError, nsp, std::nullopt, std::move(data), {}}));
    }

    void connect(Packet packet) {
        Namespace* nsp = server_.find(packet.nsp);
        if (nsp == nullptr) {
            refuse(packet.nsp, ConnectError{"Invalid namespace"});
            return;
        }
        const auto session = session_.lock();
        if (!session) {
            return;
        }
        const auto& request = session->handshake();
        Handshake handshake{packet.data ? std::move(*packet.data) : boost::json::object{},
                            request.query, request.headers, request.address, request.issued};
        auto socket = std::make_shared<Socket>(net::random_id(kSocketIdLength), *nsp,
                                               weak_from_this(), session, std::move(handshake));
        nsp->add(socket);
        std::optional<ConnectError> refusal;
        if (nsp->onConnection_) {
            refusal = ConnectError{"Internal server error"};
            guarded("connection handler", [&] { refusal = nsp->onConnection_(socket); });
        }
        if (refusal) {
            socket->left_ = true;
            socket->early_.clear();
            nsp->remove(*socket);
            refuse(packet.nsp, *refusal);
            return;
        }
        connectTimer_.cancel();
        sockets_.emplace(packet.nsp, socket);
        send(to_frames(Packet{PacketType::Connect,
                              packet.nsp,
                              std::nullopt,
                              boost::json::object{{"sid", socket->id()}},
                              {}}));
        socket->connected_ = true;
        // What the connection handler emitted waited for the CONNECT reply.
        auto early = std::move(socket->early_);
        for (auto& frames : early) {
            send(std::move(frames));
        }
    }

    Server& server_;
    const std::weak_ptr<EngineSession> session_;
    PacketDecoder decoder_;
    asio::steady_timer connectTimer_;
    std::unordered_map<std::string, std::shared_ptr<Socket>> sockets_;
};

// ---------------------------------------------------------------- ack

Ack::Ack(std::weak_ptr<Socket> socket, std::uint64_t id) : state_(std::make_shared<State>()) {
    state_->socket = std::move(socket);
    state_->id = id;
}

void Ack::operator()(Payload reply) const {
    if (!state_ || state_->used.exchange(true)) {
        return;
    }
    if (auto socket = state_->socket.lock()) {
        socket->send_packet(Packet{PacketType::Ack, socket->nsp(), state_->id,
                                   std::move(reply.args), std::move(reply.binaries)});
    }
}

// ---------------------------------------------------------------- socket

Socket::Socket(std::string id, Namespace& nsp, std::weak_ptr<Client> client,
               const std::shared_ptr<EngineSession>& session, Handshake handshake)
    : id_(std::move(id)),
      nsp_(nsp),
      client_(std::move(client)),
      strand_(session->strand()),
      session_(session),
      handshake_(std::move(handshake)) {}

const std::string& Socket::nsp() const { return nsp_.name(); }

void Socket::on(std::string event, EventHandler handler) {
    handlers_[std::move(event)] = std::move(handler);
}

void Socket::on_disconnect(DisconnectHandler handler) {
    disconnectHandlers_.push_back(std::move(handler));
}

void Socket::send_frames(std::vector<OutFrame> frames) {
    asio::dispatch(strand_, [self = shared_from_this(), frames = std::move(frames)]() mutable {
        if (self->connected_) {
            self->send_now(std::move(frames));
        } else if (!self->left_) {
            self->early_.push_back(std::move(frames));
        }
    });
}

void Socket::send_now(std::vector<OutFrame> frames) {
    if (auto session = session_.lock()) {
        session->send(std::move(frames));
    }
}

void Socket::send_packet(const Packet& packet) { send_frames(to_frames(packet)); }

void Socket::emit(std::string_view event, Payload payload) {
    send_packet(event_packet(nsp(), event, std::move(payload)));
}

void Socket::emit_with_ack(std::string_view event, Payload payload, AckCallback callback,
                           std::chrono::milliseconds timeout) {
    auto packet = event_packet(nsp(), event, std::move(payload));
    const auto id = nextAckId_++;
    packet.id = id;
    asio::dispatch(strand_, [self = shared_from_this(), id, timeout, callback = std::move(callback),
                             frames = to_frames(packet)]() mutable {
        if (self->left_) {
            guarded("acknowledgement callback", [&] { callback(std::nullopt); });
            return;
        }
        auto timer = std::make_shared<asio::steady_timer>(self->strand_, timeout);
        timer->async_wait([weak = self->weak_from_this(), id](boost::system::error_code ec) {
            auto socket = weak.lock();
            if (ec || !socket) {
                return;
            }
            auto node = socket->pendingAcks_.extract(id);
            if (!node.empty()) {
                guarded("acknowledgement callback", [&] { node.mapped().callback(std::nullopt); });
            }
        });
        self->pendingAcks_.emplace(id, PendingAck{std::move(callback), std::move(timer)});
        self->send_frames(std::move(frames));
    });
}

void Socket::dispatch_event(Packet packet) {
    auto& data = packet.data->as_array();
    const auto& name = data.front();
    const std::string event =
        name.is_string() ? std::string(name.as_string()) : boost::json::serialize(name);
    Payload args{boost::json::array(data.begin() + 1, data.end()), std::move(packet.attachments)};
    const Ack ack = packet.id ? Ack(weak_from_this(), *packet.id) : Ack();
    const auto handler = handlers_.find(event);
    if (handler == handlers_.end()) {
        return;
    }
    // A copy: the handler may replace itself.
    const auto callback = handler->second;
    guarded("handler of \"" + event + "\"", [&] { callback(*this, std::move(args), ack); });
}

void Socket::dispatch_ack(Packet packet) {
    auto node = pendingAcks_.extract(*packet.id);
    if (node.empty()) {
        return;  // late (timed out) or never asked for
    }
    node.mapped().timer->cancel();
    Payload reply{std::move(packet.data->as_array()), std::move(packet.attachments)};
    guarded("acknowledgement callback", [&] { node.mapped().callback(std::move(reply)); });
}

void Socket::closed(std::string_view reason) {
    if (left_) {
        return;
    }
    left_ = true;
    connected_ = false;
    early_.clear();
    nsp_.remove(*this);
    auto pending = std::move(pendingAcks_);
    pendingAcks_.clear();
    for (auto& entry : pending) {
        // Not a structured binding: clang 14 refuses to capture one in the lambda below.
        auto& ack = entry.second;
        ack.timer->cancel();
        guarded("acknowledgement callback", [&] { ack.callback(std::nullopt); });
    }
    auto handlers = std::move(disconnectHandlers_);
    disconnectHandlers_.clear();
    for (auto& handler : handlers) {
        guarded("disconnect handler", [&] { handler(*this, reason); });
    }
    handlers_.clear();
}

void Socket::join(const std::string& room) { nsp_.join(shared_from_this(), room); }

void Socket::leave(const std::string& room) { nsp_.leave(*this, room); }

std::set<std::string> Socket::rooms() const { return nsp_.rooms_of(*this); }

void Socket::disconnect(bool closeConnection) {
    asio::dispatch(strand_, [self = shared_from_this(), closeConnection] {
        if (self->left_) {
            return;
        }
        // Marked disconnected before the packet goes out: the write may reach the client at
        // once, and work queued for this socket elsewhere must see it gone by then.
        if (self->connected_.exchange(false)) {
            self->send_now(to_frames(Packet{PacketType::Disconnect, self->nsp(), {}, {}, {}}));
        }
        if (auto client = self->client_.lock()) {
            client->remove(self->nsp());
        }
        self->closed("server namespace disconnect");
        if (closeConnection) {
            if (auto session = self->session_.lock()) {
                session->close("forced close");
            }
        }
    });
}

// ---------------------------------------------------------------- namespace

void Namespace::add(const std::shared_ptr<Socket>& socket) {
    const std::lock_guard lock(mutex_);
    sockets_.emplace(socket->id(), socket);
    rooms_[socket->id()].emplace(socket->id(), socket);
    roomsBySocket_[socket->id()].insert(socket->id());
}

void Namespace::remove(const Socket& socket) {
    const std::lock_guard lock(mutex_);
    sockets_.erase(socket.id());
    const auto joined = roomsBySocket_.extract(socket.id());
    if (joined.empty()) {
        return;
    }
    for (const auto& room : joined.mapped()) {
        const auto it = rooms_.find(room);
        if (it == rooms_.end()) {
            continue;
        }
        it->second.erase(socket.id());
        if (it->second.empty()) {
            rooms_.erase(it);
        }
    }
}

void Namespace::join(const std::shared_ptr<Socket>& socket, const std::string& room) {
    const std::lock_guard lock(mutex_);
    if (!sockets_.contains(socket->id())) {
        return;  // gone already
    }
    rooms_[room].emplace(socket->id(), socket);
    roomsBySocket_[socket->id()].insert(room);
}

void Namespace::leave(const Socket& socket, const std::string& room) {
    const std::lock_guard lock(mutex_);
    if (const auto it = rooms_.find(room); it != rooms_.end()) {
        it->second.erase(socket.id());
        if (it->second.empty()) {
            rooms_.erase(it);
        }
    }
    if (const auto it = roomsBySocket_.find(socket.id()); it != roomsBySocket_.end()) {
        it->second.erase(room);
    }
}

std::set<std::string> Namespace::rooms_of(const Socket& socket) const {
    const std::lock_guard lock(mutex_);
    const auto it = roomsBySocket_.find(socket.id());
    return it == roomsBySocket_.end() ? std::set<std::string>{} : it->second;
}

std::vector<std::shared_ptr<Socket>> Namespace::sockets_in(const std::string& room) const {
    std::vector<std::shared_ptr<Socket>> targets;
    const std::lock_guard lock(mutex_);
    if (const auto it = rooms_.find(room); it != rooms_.end()) {
        targets.reserve(it->second.size());
        for (const auto& [id, weak] : it->second) {
            if (auto socket = weak.lock()) {
                targets.push_back(std::move(socket));
            }
        }
    }
    return targets;
}

std::size_t Namespace::socket_count() const {
    const std::lock_guard lock(mutex_);
    return sockets_.size();
}

void Namespace::broadcast(const std::vector<std::shared_ptr<Socket>>& targets,
                          std::string_view event, Payload payload) {
    if (targets.empty()) {
        return;
    }
    // Encoded once; the frames share their bytes between recipients.
    const auto frames = to_frames(event_packet(name_, event, std::move(payload)));
    for (const auto& socket : targets) {
        socket->send_frames(frames);
    }
}

void Namespace::emit(std::string_view event, Payload payload) {
    std::vector<std::shared_ptr<Socket>> targets;
    {
        const std::lock_guard lock(mutex_);
        targets.reserve(sockets_.size());
        for (const auto& [id, socket] : sockets_) {
            targets.push_back(socket);
        }
    }
    broadcast(targets, event, std::move(payload));
}

void Namespace::emit_to(const std::string& room, std::string_view event, Payload payload,
                        std::string_view exceptSocketId) {
    auto targets = sockets_in(room);
    if (!exceptSocketId.empty()) {
        std::erase_if(targets, [&](const auto& socket) { return socket->id() == exceptSocketId; });
    }
    broadcast(targets, event, std::move(payload));
}

void Namespace::emit_to(const std::vector<std::string>& rooms, std::string_view event,
                        Payload payload, std::string_view exceptSocketId) {
    if (rooms.size() == 1) {
        // One room holds each socket once: nothing to take out twice.
        emit_to(rooms.front(), event, std::move(payload), exceptSocketId);
        return;
    }
    std::vector<std::shared_ptr<Socket>> targets;
    {
        const std::lock_guard lock(mutex_);
        std::unordered_set<const Socket*> taken;
        for (const auto& room : rooms) {
            const auto it = rooms_.find(room);
            if (it == rooms_.end()) {
                continue;
            }
            for (const auto& [id, weak] : it->second) {
                auto socket = weak.lock();
                if (socket && id != exceptSocketId && taken.insert(socket.get()).second) {
                    targets.push_back(std::move(socket));
                }
            }
        }
    }
    broadcast(targets, event, std::move(payload));
}

// ---------------------------------------------------------------- server

Server::Server(asio::io_context& io, ServerOptions options)
    : options_(options),
      engine_(std::make_shared<EngineServer>(
          io, options.engine, [this](const std::shared_ptr<EngineSession>& session) {
              auto client = std::make_shared<Client>(*this, session);
              client->start(options_.connect_timeout);
              return client;
          })) {
    of("/");
}

Server::~Server() { close(); }

Namespace& Server::of(std::string_view name) {
    auto it = namespaces_.find(name);
    if (it == namespaces_.end()) {
        it = namespaces_.emplace(std::string(name), std::make_unique<Namespace>(std::string(name)))
                 .first;
    }
    return *it->second;
}

Namespace* Server::find(std::string_view name) {
    const auto it = namespaces_.find(name);
    return it == namespaces_.end() ? nullptr : it->second.get();
}

void Server::close() { engine_->close_all("server shutting down"); }

}  // namespace zelta::socketio
