#include "socketio/engine.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>

#include "net/log.h"
#include "net/text.h"
#include "socketio/ws_frame.h"

namespace zelta::socketio {

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kIdLength = 20;
// How often a pending upgrade checks for a poll to release (the reference
// server uses the same period).
constexpr std::chrono::milliseconds kUpgradeNudgePeriod{100};
// A WebSocket handshake or closing handshake must finish within this.
constexpr std::chrono::seconds kWebSocketHandshakeTimeout{10};

// The protocol's error codes for refused requests.
enum class RequestError {
    UnknownTransport = 0,
    UnknownSid = 1,
    BadHandshakeMethod = 2,
    BadRequest = 3,
    Forbidden = 4,
    UnsupportedProtocolVersion = 5,
};

// Their messages, indexed by code.
constexpr std::array<std::string_view, 6> kRequestErrorMessages = {
    "Transport unknown", "Session ID unknown", "Bad handshake method",
    "Bad request",       "Forbidden",          "Unsupported protocol version",
};

net::HttpResponse error_response(RequestError code, unsigned version) {
    const auto message = kRequestErrorMessages[static_cast<std::size_t>(code)];
    net::HttpResponse response{
        code == RequestError::Forbidden ? http::status::forbidden : http::status::bad_request,
        version};
    response.set(http::field::content_type, "application/json");
    response.body() = boost::json::serialize(
        boost::json::object{{"code", static_cast<int>(code)}, {"message", message}});
    return response;
}

net::HttpResponse text_response(std::string body, std::string_view type, unsigned version) {
    net::HttpResponse response{http::status::ok, version};
    response.set(http::field::content_type, type);
    response.body() = std::move(body);
    return response;
}

// The Engine.IO parameters of a request.
struct RequestParams {
    std::vector<std::pair<std::string, std::string>> query;
    std::string_view get(std::string_view name) const {
        for (const auto& [key, value] : query) {
            if (key == name) {
                return value;
            }
        }
        return {};
    }
};

RequestParams params_of(const net::HttpRequest& request) {
    const auto url = boost::urls::parse_origin_form(request.target());
    return RequestParams{url ? net::parse_query(url->encoded_query())
                             : std::vector<std::pair<std::string, std::string>>{}};
}

// The checks every request shares; nullopt when it may go on.
std::optional<RequestError> check_params(const RequestParams& params) {
    if (params.get("EIO") != "4") {
        return RequestError::UnsupportedProtocolVersion;
    }
    const auto transport = params.get("transport");
    if (transport != "polling" && transport != "websocket") {
        return RequestError::UnknownTransport;
    }
    return std::nullopt;
}

HandshakeRequest handshake_of(const net::HttpRequest& request, RequestParams params,
                              std::string address) {
    HandshakeRequest handshake;
    handshake.query = std::move(params.query);
    for (const auto& field : request) {
        handshake.headers.emplace_back(net::to_lower(field.name_string()),
                                       std::string(field.value()));
    }
    handshake.address = std::move(address);
    handshake.url = std::string(request.target());
    handshake.issued = std::chrono::system_clock::now();
    return handshake;
}

// Moves a connection onto `executor`, so that its completions run on the
// session's strand rather than on the HTTP connection's.
beast::tcp_stream rebind(beast::tcp_stream stream, const asio::any_io_executor& executor) {
    auto socket = stream.release_socket();
    beast::error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
    const auto handle = socket.release(ec);
    tcp::socket rebound(executor);
    if (!ec) {
        rebound.assign(protocol, handle, ec);
    }
    return beast::tcp_stream(std::move(rebound));
}

// The peer went away, politely or not, as opposed to breaking the protocol.
bool is_plain_close(const beast::error_code& ec) {
    return ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::broken_pipe;
}

asio::awaitable<void> refuse_upgrade(beast::tcp_stream stream, net::HttpResponse response) {
    response.keep_alive(false);
    response.prepare_payload();
    co_await http::async_write(stream, response, kTuple);
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

}  // namespace

namespace {

// Frames sent in one gathered write, at most.
constexpr std::size_t kMaxBatchFrames = 512;
constexpr std::size_t kMaxBatchBytes = 256 * 1024;
// Payloads up to this size are copied next to their header, so that a burst of
// small frames is one contiguous buffer rather than two pieces per frame.
constexpr std::size_t kCopiedPayloadBytes = 2048;

// The bytes of a batch of frames: headers and small payloads copied into one
// string, large payloads referenced where they are.
class WireBatch {
public:
    void add(WsOpcode opcode, const std::string& payload) {
        const auto header = ws_header(opcode, payload.size());
        wire_.append(header.view());
        if (payload.size() <= kCopiedPayloadBytes) {
            wire_.append(payload);
        } else {
            pieces_.push_back({wire_.size(), &payload});
        }
    }

    // Valid until the next add(); the payloads referenced must outlive the write.
    const std::vector<asio::const_buffer>& buffers() {
        buffers_.clear();
        std::size_t from = 0;
        for (const auto& [offset, payload] : pieces_) {
            buffers_.emplace_back(wire_.data() + from, offset - from);
            buffers_.emplace_back(payload->data(), payload->size());
            from = offset;
        }
        buffers_.emplace_back(wire_.data() + from, wire_.size() - from);
        return buffers_;
    }

    std::size_t size() const {
        std::size_t total = wire_.size();
        for (const auto& piece : pieces_) {
            total += piece.payload->size();
        }
        return total;
    }

    // The bytes past the first `written`, as one string.
    std::string rest(std::size_t written) {
        std::string rest;
        for (const auto& buffer : buffers()) {
            const auto skip = std::min(written, buffer.size());
            written -= skip;
            rest.append(static_cast<const char*>(buffer.data()) + skip, buffer.size() - skip);
        }
        return rest;
    }

    void clear() {
        wire_.clear();
        pieces_.clear();
    }

private:
    struct Piece {
        std::size_t offset;  // where in wire_ the payload belongs
        const std::string* payload;
    };
    std::string wire_;
    std::vector<Piece> pieces_;
    std::vector<asio::const_buffer> buffers_;
};

}  // namespace

struct EngineSession::WebSocket {
    WebSocket(tcp::socket connection, std::size_t maxPayload)
        : socket(std::move(connection)), reader(maxPayload), closeWait(socket.get_executor()) {
        // Writes are tried at once and finished asynchronously only when the kernel is full.
        beast::error_code ignored;
        socket.non_blocking(true, ignored);
    }

    // Aborts the connection: every pending operation completes with an error.
    void abort() {
        beast::error_code ignored;
        socket.close(ignored);
        closeWait.cancel();
    }

    tcp::socket socket;
    WsReader reader;
    // The payload of a ping still to be answered; the writer sends the pong first.
    std::optional<std::string> pong;
    // A close frame is sent or being sent: nothing else may follow it.
    bool closing = false;
    // The frames being written and their bytes; what the kernel did not take at once.
    std::vector<OutFrame> sending;
    WireBatch wire;
    std::string rest;
    // After the server's close frame, how long the client has to answer.
    asio::steady_timer closeWait;
};

namespace {

// Accepts the WebSocket handshake on the session's strand; from then on the
// connection speaks the framing of ws_frame.h. Null on failure.
asio::awaitable<std::shared_ptr<EngineSession::WebSocket>> accept_websocket(
    beast::tcp_stream stream, net::HttpRequest request, std::size_t maxPayload) {
    websocket::stream<beast::tcp_stream> handshake(std::move(stream));
    handshake.set_option(websocket::stream_base::timeout{kWebSocketHandshakeTimeout,
                                                         websocket::stream_base::none(), false});
    auto [ec] = co_await handshake.async_accept(request, kTuple);
    auto connection = beast::get_lowest_layer(handshake).release_socket();
    if (ec) {
        beast::error_code ignored;
        connection.close(ignored);
        co_return nullptr;
    }
    co_return std::make_shared<EngineSession::WebSocket>(std::move(connection), maxPayload);
}

// Writes one frame on a connection no other write can overlap (a probe, or a
// connection whose writer is idle and which is closing).
asio::awaitable<bool> write_frame(EngineSession::WebSocket& socket, WsOpcode opcode,
                                  std::string payload) {
    const auto frame = ws_frame(opcode, payload);
    auto [ec, written] = co_await asio::async_write(socket.socket, asio::buffer(frame), kTuple);
    co_return !ec;
}

}  // namespace

// ---------------------------------------------------------------- server

EngineServer::EngineServer(asio::io_context& io, EngineOptions options, ListenerFactory factory)
    : io_(io), options_(options), factory_(std::move(factory)) {}

std::shared_ptr<EngineSession> EngineServer::find(std::string_view sid) const {
    const std::lock_guard lock(mutex_);
    const auto it = sessions_.find(std::string(sid));
    return it == sessions_.end() ? nullptr : it->second;
}

std::shared_ptr<EngineSession> EngineServer::create(HandshakeRequest handshake) {
    auto session =
        std::make_shared<EngineSession>(weak_from_this(), asio::make_strand(io_),
                                        net::random_id(kIdLength), std::move(handshake), options_);
    const std::lock_guard lock(mutex_);
    if (closing_) {
        return nullptr;
    }
    sessions_.emplace(session->id(), session);
    return session;
}

void EngineServer::forget(const std::string& sid) {
    const std::lock_guard lock(mutex_);
    sessions_.erase(sid);
}

std::size_t EngineServer::session_count() const {
    const std::lock_guard lock(mutex_);
    return sessions_.size();
}

void EngineServer::close_all(std::string_view reason) {
    std::vector<std::shared_ptr<EngineSession>> sessions;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        for (const auto& [sid, session] : sessions_) {
            sessions.push_back(session);
        }
    }
    for (const auto& session : sessions) {
        session->close(std::string(reason));
    }
}

asio::awaitable<net::HttpResponse> EngineServer::handle(net::HttpRequest request,
                                                        std::string clientAddress) {
    const unsigned version = request.version();
    auto params = params_of(request);
    if (const auto error = check_params(params)) {
        co_return error_response(*error, version);
    }
    if (params.get("transport") != "polling") {
        // A WebSocket transport request that is not an upgrade.
        co_return error_response(RequestError::BadRequest, version);
    }
    const auto sid = params.get("sid");
    if (sid.empty()) {
        if (request.method() != http::verb::get) {
            co_return error_response(RequestError::BadHandshakeMethod, version);
        }
        auto created = create(handshake_of(request, std::move(params), std::move(clientAddress)));
        if (!created) {
            co_return error_response(RequestError::Forbidden, version);
        }
        auto handshakeReply = co_await asio::co_spawn(
            created->strand(), EngineSession::open_polling(created, version), asio::use_awaitable);
        co_return handshakeReply;
    }
    auto existing = find(sid);
    if (!existing) {
        co_return error_response(RequestError::UnknownSid, version);
    }
    if (request.method() == http::verb::get) {
        auto polled = co_await asio::co_spawn(existing->strand(), existing->poll(version),
                                              asio::use_awaitable);
        co_return polled;
    }
    if (request.method() == http::verb::post) {
        auto posted = co_await asio::co_spawn(
            existing->strand(), existing->receive_post(std::move(request.body()), version),
            asio::use_awaitable);
        co_return posted;
    }
    co_return error_response(RequestError::BadRequest, version);
}

void EngineServer::upgrade(beast::tcp_stream stream, net::HttpRequest request,
                           std::string clientAddress) {
    auto params = params_of(request);
    auto error = check_params(params);
    if (!error && params.get("transport") != "websocket") {
        error = RequestError::BadRequest;
    }
    const auto sid = std::string(params.get("sid"));
    const bool probe = !sid.empty();
    std::shared_ptr<EngineSession> session;
    if (!error && probe) {
        session = find(sid);
        if (!session) {
            error = RequestError::UnknownSid;
        } else if (!options_.allow_upgrades) {
            error = RequestError::BadRequest;
        }
    } else if (!error) {
        session = create(handshake_of(request, std::move(params), std::move(clientAddress)));
        if (!session) {
            error = RequestError::Forbidden;
        }
    }
    if (error) {
        const auto executor = stream.get_executor();
        asio::co_spawn(executor,
                       refuse_upgrade(std::move(stream), error_response(*error, request.version())),
                       asio::detached);
        return;
    }

    auto rebound = rebind(std::move(stream), session->strand());
    const auto strand = session->strand();
    asio::co_spawn(strand,
                   EngineSession::open_websocket(std::move(session), probe, std::move(rebound),
                                                 std::move(request)),
                   asio::detached);
}

net::HttpResponse EngineServer::oversized(const net::HttpRequest& request) {
    // The reference server drops a session whose client sent too much.
    if (auto session = find(params_of(request).get("sid"))) {
        session->close("transport error");
    }
    net::HttpResponse response{http::status::payload_too_large, request.version()};
    response.set(http::field::content_type, "text/plain; charset=UTF-8");
    response.body() = "Payload Too Large";
    return response;
}

// ---------------------------------------------------------------- session

EngineSession::EngineSession(std::weak_ptr<EngineServer> server, asio::any_io_executor strand,
                             std::string id, HandshakeRequest handshake,
                             const EngineOptions& options)
    : server_(std::move(server)),
      strand_(std::move(strand)),
      id_(std::move(id)),
      handshake_(std::move(handshake)),
      options_(options),
      pollWake_(strand_),
      partingDeadline_(strand_),
      upgradeDeadline_(strand_),
      heartbeat_(strand_) {}

std::string EngineSession::open_packet() const {
    boost::json::array upgrades;
    if (transport_ == Transport::Polling && options_.allow_upgrades) {
        upgrades.emplace_back("websocket");
    }
    return boost::json::serialize(boost::json::object{
        {"sid", id_},
        {"upgrades", std::move(upgrades)},
        {"pingInterval", options_.ping_interval.count()},
        {"pingTimeout", options_.ping_timeout.count()},
        {"maxPayload", options_.max_payload},
    });
}

asio::awaitable<net::HttpResponse> EngineSession::open_polling(Self self, unsigned version) {
    self->start(nullptr);
    auto first = co_await self->poll(version);
    co_return first;
}

asio::awaitable<void> EngineSession::open_websocket(Self self, bool probe, beast::tcp_stream stream,
                                                    net::HttpRequest request) {
    auto socket = co_await accept_websocket(std::move(stream), std::move(request),
                                            self->options_.max_payload);
    if (!socket) {
        if (!probe) {
            self->close_now("transport error", Ending::Drop);
        }
    } else if (probe) {
        self->begin_probe(std::move(socket));
    } else {
        self->start(std::move(socket));
    }
}

void EngineSession::start(std::shared_ptr<WebSocket> socket) {
    if (socket) {
        transport_ = Transport::WebSocket;
        socket_ = socket;
    }
    outbox_.push_back(OutFrame::text(EnginePacketType::Open, open_packet()));
    if (auto server = server_.lock()) {
        listener_ = server->factory_(shared_from_this());
    }
    asio::co_spawn(strand_, heartbeat(shared_from_this()), asio::detached);
    if (socket) {
        asio::co_spawn(strand_, read_loop(shared_from_this(), socket), asio::detached);
        start_writer();
    }
}

void EngineSession::send(std::vector<OutFrame> frames) {
    asio::dispatch(strand_, [self = shared_from_this(), frames = std::move(frames)]() mutable {
        self->enqueue(std::move(frames));
    });
}

void EngineSession::close(std::string reason) {
    asio::dispatch(strand_, [self = shared_from_this(), reason = std::move(reason)] {
        self->close_now(reason, Ending::Flush);
    });
}

void EngineSession::enqueue(std::vector<OutFrame> frames) {
    if (state_ != State::Open) {
        return;
    }
    if (outbox_.size() + frames.size() > options_.max_queued_frames) {
        net::log_line(net::LogLevel::Warn,
                      "realtime: dropping a client whose send queue stays full");
        close_now("transport error", Ending::Drop);
        return;
    }
    for (auto& frame : frames) {
        outbox_.push_back(std::move(frame));
    }
    if (transport_ == Transport::Polling) {
        if (pollWaiting_) {
            pollWake_.cancel();
        }
    } else {
        start_writer();
    }
}

void EngineSession::close_now(std::string_view reason, Ending ending) {
    if (state_ == State::Closed) {
        return;
    }
    state_ = State::Closed;
    heartbeat_.cancel();
    drop_probe();
    if (transport_ == Transport::WebSocket) {
        forget();
    }
    // The listener goes first so that its last words are not lost, and is
    // released so that it and the session stop keeping each other alive.
    if (auto listener = std::move(listener_)) {
        listener->on_close(reason);
    }
    if (transport_ == Transport::Polling) {
        close_polling(ending);
        return;
    }
    switch (ending) {
        case Ending::Flush:
            if (!writing_) {
                asio::co_spawn(strand_, close_websocket(shared_from_this(), socket_),
                               asio::detached);
            }
            return;
        case Ending::Drop:
        case Ending::ClientClosed:
            outbox_.clear();
            socket_->abort();
            return;
    }
}

// A long-polling client learns of the end only from a poll, which may come
// after the session closed: the session waits for it, up to the parting
// deadline, unless the client itself said goodbye.
void EngineSession::close_polling(Ending ending) {
    switch (ending) {
        case Ending::Flush:
            break;
        case Ending::Drop:
            outbox_.clear();
            break;
        case Ending::ClientClosed:
            // The protocol answers the waiting GET with a noop, not a close.
            outbox_.clear();
            if (pollWaiting_) {
                outbox_.push_back(OutFrame::text(EnginePacketType::Noop));
                pollWake_.cancel();
            }
            forget();
            return;
    }
    outbox_.push_back(OutFrame::text(EnginePacketType::Close));
    if (pollWaiting_) {
        pollWake_.cancel();  // the poll forgets the session once it has the frames
        return;
    }
    partingDeadline_.expires_after(options_.parting_timeout);
    partingDeadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) {
            self->forget();
        }
    });
}

void EngineSession::forget() {
    partingDeadline_.cancel();
    if (auto server = server_.lock()) {
        server->forget(id_);
    }
}

void EngineSession::on_packet(EnginePacket packet) {
    switch (packet.type) {
        case EnginePacketType::Pong:
            if (awaitingPong_) {
                awaitingPong_ = false;
                heartbeat_.cancel();
            }
            return;
        case EnginePacketType::Message:
            if (listener_) {
                listener_->on_message(std::move(packet.data), packet.binary);
            }
            return;
        case EnginePacketType::Close:
            close_now("transport close", Ending::ClientClosed);
            return;
        case EnginePacketType::Noop:
            return;
        case EnginePacketType::Ping:  // in v4 only the server pings
        case EnginePacketType::Open:
        case EnginePacketType::Upgrade:
            close_now("parse error", Ending::Drop);
            return;
    }
}

asio::awaitable<void> EngineSession::heartbeat(Self) {
    while (state_ == State::Open) {
        heartbeat_.expires_after(options_.ping_interval);
        co_await heartbeat_.async_wait(kTuple);
        if (state_ != State::Open) {
            co_return;
        }
        awaitingPong_ = true;
        enqueue({OutFrame::text(EnginePacketType::Ping)});
        heartbeat_.expires_after(options_.ping_timeout);
        co_await heartbeat_.async_wait(kTuple);  // a pong cancels the wait
        if (state_ != State::Open) {
            co_return;
        }
        if (awaitingPong_) {
            close_now("ping timeout", Ending::Flush);
            co_return;
        }
    }
}

asio::awaitable<net::HttpResponse> EngineSession::poll(unsigned version) {
    if (transport_ != Transport::Polling) {
        co_return error_response(RequestError::BadRequest, version);
    }
    if (state_ == State::Closed && outbox_.empty()) {
        forget();
        co_return error_response(RequestError::UnknownSid, version);
    }
    if (pollWaiting_) {
        // Two GETs at once: the reference server treats it as a broken client.
        close_now("transport error", Ending::Drop);
        co_return error_response(RequestError::BadRequest, version);
    }
    if (outbox_.empty()) {
        pollWaiting_ = true;
        pollWake_.expires_at(asio::steady_timer::time_point::max());
        co_await pollWake_.async_wait(kTuple);
        pollWaiting_ = false;
        if (transport_ != Transport::Polling) {
            // Upgraded meanwhile: what is queued now belongs to the WebSocket.
            co_return text_response(encode_payload({OutFrame::text(EnginePacketType::Noop)}),
                                    "text/plain; charset=UTF-8", version);
        }
    }
    std::vector<OutFrame> frames(std::make_move_iterator(outbox_.begin()),
                                 std::make_move_iterator(outbox_.end()));
    outbox_.clear();
    if (state_ == State::Closed) {
        forget();  // the parting frames are on their way
    }
    co_return text_response(encode_payload(frames), "text/plain; charset=UTF-8", version);
}

asio::awaitable<net::HttpResponse> EngineSession::receive_post(std::string body, unsigned version) {
    if (state_ == State::Closed) {
        co_return error_response(RequestError::UnknownSid, version);
    }
    if (transport_ != Transport::Polling) {
        co_return error_response(RequestError::BadRequest, version);
    }
    auto packets = decode_payload(body);
    if (!packets) {
        close_now("parse error", Ending::Drop);
        co_return error_response(RequestError::BadRequest, version);
    }
    for (auto& packet : *packets) {
        on_packet(std::move(packet));
        if (state_ != State::Open) {
            break;
        }
    }
    co_return text_response("ok", "text/html", version);
}

void EngineSession::begin_probe(std::shared_ptr<WebSocket> socket) {
    if (state_ != State::Open || transport_ != Transport::Polling || probe_) {
        socket->abort();
        return;
    }
    probe_ = socket;
    probeAnswered_ = false;
    upgradeDeadline_.expires_after(options_.upgrade_timeout);
    upgradeDeadline_.async_wait([self = shared_from_this(), socket](beast::error_code ec) {
        if (!ec && self->probe_ == socket) {
            self->drop_probe();
        }
    });
    asio::co_spawn(strand_, read_loop(shared_from_this(), socket), asio::detached);
}

void EngineSession::drop_probe() {
    if (!probe_) {
        return;
    }
    upgradeDeadline_.cancel();
    probe_->abort();
    probe_.reset();
    probeAnswered_ = false;
}

asio::awaitable<void> EngineSession::read_loop(Self, std::shared_ptr<WebSocket> socket) {
    while (true) {
        // Every frame one read brought is handled before the next read.
        while (auto event = socket->reader.next()) {
            using Kind = WsEvent::Kind;
            if (socket->closing) {
                // The server's close frame is out: only the client's answer matters.
                if (event->kind == Kind::Close || event->kind == Kind::Fail) {
                    socket->abort();
                    co_return;
                }
                continue;
            }
            if (state_ != State::Open || (socket != socket_ && socket != probe_)) {
                co_return;
            }
            switch (event->kind) {
                case Kind::Message:
                    if (socket == probe_) {
                        if (!co_await on_probe_message(socket, event->data, event->binary)) {
                            co_return;
                        }
                    } else if (event->binary) {
                        on_packet(
                            EnginePacket{EnginePacketType::Message, std::move(event->data), true});
                    } else if (auto packet = decode_text_packet(event->data)) {
                        on_packet(std::move(*packet));
                    } else {
                        close_now("parse error", Ending::Drop);
                        co_return;
                    }
                    break;
                case Kind::Ping:
                    if (socket == socket_) {
                        socket->pong = std::move(event->data);
                        start_writer();
                    } else {
                        const bool answered =
                            co_await write_frame(*socket, WsOpcode::Pong, std::move(event->data));
                        if (!answered) {
                            drop_probe();
                            co_return;
                        }
                    }
                    break;
                case Kind::Pong:
                    break;
                case Kind::Close:
                case Kind::Fail:
                    co_await end_websocket(socket, *event);
                    co_return;
            }
        }
        const auto room = socket->reader.prepare();
        auto [ec, bytes] =
            co_await socket->socket.async_read_some(asio::buffer(room.data(), room.size()), kTuple);
        if (ec) {
            if (socket->closing) {
                socket->abort();
            } else if (socket == socket_) {
                close_now(is_plain_close(ec) ? "transport close" : "transport error", Ending::Drop);
            } else if (socket == probe_) {
                drop_probe();
            }
            co_return;
        }
        socket->reader.commit(bytes);
    }
}

// The client closed the WebSocket or broke its framing. It is answered with a
// close frame unless a write is in flight (the frame cannot go between two
// others), and the connection ends.
asio::awaitable<void> EngineSession::end_websocket(std::shared_ptr<WebSocket> socket,
                                                   WsEvent event) {
    const bool closed = event.kind == WsEvent::Kind::Close;
    if (!(socket == socket_ && writing_)) {
        socket->closing = true;
        const auto code = !closed                          ? event.code
                          : event.code == kWsCloseNoStatus ? kWsCloseNormal
                                                           : event.code;
        co_await write_frame(*socket, WsOpcode::Close, ws_close_payload(code));
    }
    if (socket == socket_) {
        close_now(closed ? "transport close" : "transport error", Ending::Drop);
    } else if (socket == probe_) {
        drop_probe();
    }
    socket->abort();
}

// The upgrade handshake on the probing WebSocket: "2probe" is answered with
// "3probe"; then "5" moves the session over. Anything else drops the probe.
asio::awaitable<bool> EngineSession::on_probe_message(const std::shared_ptr<WebSocket>& socket,
                                                      std::string_view text, bool binary) {
    if (!binary && text == "2probe" && !probeAnswered_) {
        probeAnswered_ = true;
        const bool written = co_await write_frame(*socket, WsOpcode::Text, "3probe");
        if (!written || probe_ != socket) {
            if (probe_ == socket) {
                drop_probe();
            }
            co_return false;
        }
        asio::co_spawn(strand_, nudge_poller(shared_from_this()), asio::detached);
        co_return true;
    }
    if (!binary && text == "5" && probeAnswered_) {
        upgradeDeadline_.cancel();
        probe_.reset();
        probeAnswered_ = false;
        socket_ = socket;
        transport_ = Transport::WebSocket;
        if (pollWaiting_) {
            pollWake_.cancel();
        }
        start_writer();
        co_return true;
    }
    drop_probe();
    co_return false;
}

// While an upgrade waits for "5", a GET held open would stall the client,
// which only finishes the upgrade once its last poll has returned: answer
// such a GET with a noop.
asio::awaitable<void> EngineSession::nudge_poller(Self) {
    asio::steady_timer timer(strand_);
    const auto probe = probe_;
    while (state_ == State::Open && probe_ == probe && probe) {
        if (pollWaiting_ && outbox_.empty()) {
            enqueue({OutFrame::text(EnginePacketType::Noop)});
        }
        timer.expires_after(kUpgradeNudgePeriod);
        co_await timer.async_wait(kTuple);
    }
}

void EngineSession::start_writer() {
    if (writing_ || !socket_ || (outbox_.empty() && !socket_->pong)) {
        return;
    }
    // Posted, so that the frames queued by the handlers running now leave together.
    writing_ = true;
    asio::post(strand_, [self = shared_from_this()] { self->flush(); });
}

// Writes what is queued, in gathered writes, as far as the kernel takes it at
// once; the rest is left to write_loop. Runs with writing_ set.
void EngineSession::flush() {
    const auto socket = socket_;
    while (socket && (!outbox_.empty() || socket->pong) && !socket->closing) {
        socket->sending.clear();
        socket->wire.clear();
        if (socket->pong) {
            socket->rest = std::move(*socket->pong);  // kept alive while written
            socket->pong.reset();
            socket->wire.add(WsOpcode::Pong, socket->rest);
        }
        std::size_t bytes = 0;
        while (!outbox_.empty() && socket->sending.size() < kMaxBatchFrames &&
               bytes < kMaxBatchBytes) {
            socket->sending.push_back(std::move(outbox_.front()));
            outbox_.pop_front();
            const auto& frame = socket->sending.back();
            bytes += frame.data->size();
            socket->wire.add(frame.binary ? WsOpcode::Binary : WsOpcode::Text, *frame.data);
        }
        beast::error_code ec;
        const auto written = socket->socket.write_some(socket->wire.buffers(), ec);
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
            writing_ = false;
            close_now("transport error", Ending::Drop);
            return;
        }
        const auto taken = ec ? 0 : written;
        if (taken < socket->wire.size()) {
            socket->rest = socket->wire.rest(taken);
            asio::co_spawn(strand_, write_loop(shared_from_this(), socket), asio::detached);
            return;
        }
    }
    socket->sending.clear();
    socket->rest.clear();
    writing_ = false;
    if (state_ == State::Closed && socket == socket_) {
        asio::co_spawn(strand_, close_websocket(shared_from_this(), socket), asio::detached);
    }
}

asio::awaitable<void> EngineSession::write_loop(Self, std::shared_ptr<WebSocket> socket) {
    auto [ec, written] =
        co_await asio::async_write(socket->socket, asio::buffer(socket->rest), kTuple);
    socket->sending.clear();
    socket->rest.clear();
    if (ec) {
        writing_ = false;
        close_now("transport error", Ending::Drop);
        co_return;
    }
    if (socket != socket_) {
        writing_ = false;
        co_return;
    }
    flush();
}

// The server's closing handshake: its close frame, then up to the handshake
// timeout for the client's answer, which the read loop takes.
asio::awaitable<void> EngineSession::close_websocket(Self, std::shared_ptr<WebSocket> socket) {
    if (socket->closing) {
        co_return;
    }
    socket->closing = true;
    const bool sent =
        co_await write_frame(*socket, WsOpcode::Close, ws_close_payload(kWsCloseNormal));
    if (sent) {
        socket->closeWait.expires_after(kWebSocketHandshakeTimeout);
        co_await socket->closeWait.async_wait(kTuple);
    }
    socket->abort();
}

}  // namespace zelta::socketio
