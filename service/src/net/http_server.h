#pragma once

// The HTTP/1.1 server: accepts connections, reads requests with size limits,
// and answers them, in this order of precedence:
//   1. OPTIONS preflights (CORS);
//   2. endpoints mounted under a path prefix (the realtime endpoint), which
//      speak HTTP themselves and may take over a connection for WebSocket;
//   3. the router's routes (API, health, manifest);
//   4. any other "/api/..." path: 404 in the JSON envelope;
//   5. GET and HEAD from the web root, with the single-page fallback.
// Connections are kept alive; each runs as a coroutine on its own strand.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/cors.h"
#include "net/router.h"
#include "net/static_files.h"

namespace zelta::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

// A keep-alive connection waits this long for its next request.
inline constexpr std::chrono::seconds kIdleTimeout{75};
// A request must arrive completely within this time once it has begun.
inline constexpr std::chrono::seconds kRequestReadTimeout{30};
// After refusing an oversized body, the rest of it is read and dropped for at
// most this long and this much before the connection closes.
inline constexpr std::chrono::seconds kLingerTimeout{2};
inline constexpr std::size_t kLingerMaxBytes = 64 * 1024 * 1024;

// Something that answers every request under a path prefix itself.
class Endpoint {
public:
    virtual ~Endpoint() = default;

    // Bodies above this are answered by oversized() without being read.
    virtual std::size_t max_body_bytes() const = 0;

    // A plain request. May stay suspended for a while (long-polling). Runs on
    // the connection's strand.
    virtual asio::awaitable<HttpResponse> handle(HttpRequest request,
                                                 std::string clientAddress) = 0;

    // A WebSocket upgrade request; the endpoint takes the connection over.
    virtual void upgrade(beast::tcp_stream stream, HttpRequest request,
                         std::string clientAddress) = 0;

    // The answer to a request whose body was over max_body_bytes(); `request`
    // holds its header only.
    virtual HttpResponse oversized(const HttpRequest& request) = 0;
};

struct ServerOptions {
    CorsPolicy cors{{}};
    std::optional<std::filesystem::path> web_root;
    std::size_t worker_threads = 4;  // handlers run here, off the network threads
    bool access_log = true;
};

class HttpServer {
public:
    HttpServer(asio::io_context& io, const Router& router, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Before listen(): requests whose path starts with `prefix` go to `endpoint`.
    void mount(std::string prefix, std::shared_ptr<Endpoint> endpoint);

    // Binds and starts accepting. Returns the error text when binding fails.
    [[nodiscard]] std::optional<std::string> listen(const tcp::endpoint& address);
    tcp::endpoint local_endpoint() const;

    // Stops accepting, closes idle connections and lets each request in
    // flight finish (its connection then closes). Thread-safe.
    void shutdown();
    // Connections still open (handed-over WebSockets not counted).
    std::size_t connection_count() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Parses "host:port" (IPv4, [IPv6] or a name resolved here). nullopt when bad.
std::optional<tcp::endpoint> parse_listen_address(std::string_view text);

}  // namespace zelta::net
