#pragma once

// Engine.IO v4 server: sessions over HTTP long-polling and WebSocket, the
// upgrade from one to the other, heartbeats and payload limits. It carries
// opaque messages; Socket.IO sits on top through SessionListener.
//
// Every session has its own strand. Its state, its transports and its
// listener's callbacks all run there; the public send/close calls may come
// from any thread.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/http_server.h"
#include "socketio/engine_packet.h"
#include "socketio/ws_frame.h"

namespace zelta::socketio {

namespace asio = boost::asio;
namespace beast = boost::beast;

struct EngineOptions {
    std::chrono::milliseconds ping_interval{25'000};
    std::chrono::milliseconds ping_timeout{20'000};
    // A started upgrade must complete within this time or the probe is dropped.
    std::chrono::milliseconds upgrade_timeout{10'000};
    // Largest message (WebSocket) or request body (polling) a client may send.
    std::size_t max_payload = 1'000'000;
    // A client that lets more frames than this pile up unsent is dropped.
    std::size_t max_queued_frames = 10'000;
    // A long-polling session the server closed stays findable this long, so
    // that the client's next poll still fetches the parting frames (the
    // namespaces' disconnects, the close packet). A live client polls again
    // at once; one that does not is forgotten after this.
    std::chrono::milliseconds parting_timeout{3'000};
    bool allow_upgrades = true;
};

// What the handshake request said, kept for the layers above.
struct HandshakeRequest {
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string address;
    std::string url;
    std::chrono::system_clock::time_point issued;
};

// The layer above one session. Called on the session's strand.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    virtual void on_message(std::string data, bool binary) = 0;
    // Once, when the session ends for any reason.
    virtual void on_close(std::string_view reason) = 0;
};

class EngineSession;

class EngineServer final : public net::Endpoint, public std::enable_shared_from_this<EngineServer> {
public:
    // Makes the listener of each new session, on that session's strand,
    // before the client learns the session exists.
    using ListenerFactory =
        std::function<std::shared_ptr<SessionListener>(const std::shared_ptr<EngineSession>&)>;

    EngineServer(asio::io_context& io, EngineOptions options, ListenerFactory factory);

    std::size_t max_body_bytes() const override { return options_.max_payload; }
    asio::awaitable<net::HttpResponse> handle(net::HttpRequest request,
                                              std::string clientAddress) override;
    void upgrade(beast::tcp_stream stream, net::HttpRequest request,
                 std::string clientAddress) override;
    net::HttpResponse oversized(const net::HttpRequest& request) override;

    // Ends every session with `reason` and refuses new ones from then on.
    // Long-polling sessions stay counted until their parting frames are
    // fetched or their parting timeout has passed. Thread-safe.
    void close_all(std::string_view reason);
    // Open sessions and closed ones whose client has yet to fetch their
    // parting frames.
    std::size_t session_count() const;
    const EngineOptions& options() const { return options_; }

private:
    friend class EngineSession;
    std::shared_ptr<EngineSession> find(std::string_view sid) const;
    // Null once close_all() has been called.
    std::shared_ptr<EngineSession> create(HandshakeRequest handshake);
    void forget(const std::string& sid);

    asio::io_context& io_;
    const EngineOptions options_;
    const ListenerFactory factory_;
    mutable std::mutex mutex_;  // guards the two below
    std::unordered_map<std::string, std::shared_ptr<EngineSession>> sessions_;
    bool closing_ = false;  // close_all() was called: no new sessions
};

class EngineSession : public std::enable_shared_from_this<EngineSession> {
public:
    enum class Transport { Polling, WebSocket };
    enum class State { Open, Closed };

    EngineSession(std::weak_ptr<EngineServer> server, asio::any_io_executor strand, std::string id,
                  HandshakeRequest handshake, const EngineOptions& options);

    const std::string& id() const { return id_; }
    const HandshakeRequest& handshake() const { return handshake_; }
    const asio::any_io_executor& strand() const { return strand_; }

    // Queues frames in order. Thread-safe; ignored once the session is closed.
    void send(std::vector<OutFrame> frames);
    // Ends the session. Frames already queued still go out. Thread-safe.
    void close(std::string reason);

    // One WebSocket connection (defined in the implementation).
    struct WebSocket;

private:
    friend class EngineServer;
    // Coroutines spawned on the strand hold a reference to the session, so
    // that it lives as long as they run. (They are spawned as awaitables:
    // GCC 12 destroys a capturing lambda given to co_spawn twice.)
    using Self = std::shared_ptr<EngineSession>;
    static asio::awaitable<net::HttpResponse> open_polling(Self self, unsigned version);
    static asio::awaitable<void> open_websocket(Self self, bool probe, beast::tcp_stream stream,
                                                net::HttpRequest request);

    // What becomes of the frames still to be sent when a session ends.
    enum class Ending {
        // The server ends it: queued frames go out, then the close packet.
        Flush,
        // The client broke the protocol or its connection: queued frames are
        // dropped (a long-polling client still gets the close packet).
        Drop,
        // The client sent the close packet: nothing more goes out, and a
        // waiting poll is answered with a noop.
        ClientClosed,
    };

    // All below run on the strand.
    void start(std::shared_ptr<WebSocket> socket);  // a null socket: long-polling
    std::string open_packet() const;
    void enqueue(std::vector<OutFrame> frames);
    void close_now(std::string_view reason, Ending ending);
    void close_polling(Ending ending);
    void forget();
    void on_packet(EnginePacket packet);
    asio::awaitable<void> heartbeat(Self self);

    asio::awaitable<net::HttpResponse> poll(unsigned version);
    asio::awaitable<net::HttpResponse> receive_post(std::string body, unsigned version);

    void begin_probe(std::shared_ptr<WebSocket> socket);
    asio::awaitable<void> read_loop(Self self, std::shared_ptr<WebSocket> socket);
    asio::awaitable<void> end_websocket(std::shared_ptr<WebSocket> socket, WsEvent event);
    asio::awaitable<bool> on_probe_message(const std::shared_ptr<WebSocket>& socket,
                                           std::string_view text, bool binary);
    asio::awaitable<void> nudge_poller(Self self);
    void drop_probe();
    void start_writer();
    void flush();
    asio::awaitable<void> write_loop(Self self, std::shared_ptr<WebSocket> socket);
    asio::awaitable<void> close_websocket(Self self, std::shared_ptr<WebSocket> socket);

    const std::weak_ptr<EngineServer> server_;
    const asio::any_io_executor strand_;
    const std::string id_;
    const HandshakeRequest handshake_;
    const EngineOptions options_;

    State state_ = State::Open;
    Transport transport_ = Transport::Polling;
    std::shared_ptr<SessionListener> listener_;
    std::deque<OutFrame> outbox_;

    // Long-polling: at most one GET waits for frames; cancelling the timer
    // wakes it. Once closed, the session is forgotten when a poll has taken
    // the parting frames or when the parting deadline passes.
    bool pollWaiting_ = false;
    asio::steady_timer pollWake_;
    asio::steady_timer partingDeadline_;

    // WebSocket: the active socket, a probing one during an upgrade, and
    // whether a write is in flight (there is never more than one).
    std::shared_ptr<WebSocket> socket_;
    std::shared_ptr<WebSocket> probe_;
    bool probeAnswered_ = false;  // "3probe" sent; waiting for "5"
    bool writing_ = false;
    asio::steady_timer upgradeDeadline_;

    asio::steady_timer heartbeat_;
    bool awaitingPong_ = false;
};

}  // namespace zelta::socketio
