/*
 * Serves HTTP/1.1 over TCP. An accept coroutine wraps each socket in a Connection on its own
 * strand and records it in a mutex-guarded map. Each Connection's coroutine loops: it reads a
 * header, picks a body limit from the mount or route, reads the body and writes one answer.
 * answer() chooses the responder: a CORS preflight, a mounted Endpoint that may take the stream
 * over for WebSocket, a router route run on the worker pool, or a static file. shutdown() sets
 * stopping under the mutex, closes the acceptor on its own executor and asks each live connection
 * to stop; mount() must come before listen(), since connections read mounts without the mutex.
 */
#include "net/http_server.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/url/parse.hpp>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "common/json_parse.h"
#include "net/log.h"
#include "net/text.h"

namespace zelta::net {

namespace {

using asio::use_awaitable;
// Completion token that makes each awaited operation return an (error_code, result) tuple instead
// of throwing, so read, write and accept failures are checked inline.
constexpr auto kTuple = asio::as_tuple(use_awaitable);

// Path and query of an origin-form target, both still percent-encoded: "/api/items?x=1" gives
// "/api/items" and "x=1".
struct Target {
    std::string encodedPath;
    std::string encodedQuery;
};

// Empty when the target is not origin-form, e.g. an absolute URL or "*"; serve_one answers that
// with 400 Invalid request target.
std::optional<Target> split_target(std::string_view target) {
    const auto url = boost::urls::parse_origin_form(target);
    if (!url) {
        return std::nullopt;
    }
    return Target{std::string(url->encoded_path()), std::string(url->encoded_query())};
}

// Extra headers are inserted rather than set, so repeated names such as several Set-Cookie values
// all reach the client.
HttpResponse to_http(Response&& response, unsigned version) {
    HttpResponse out{response.status, version};
    out.set(http::field::content_type, response.content_type);
    for (auto& [name, value] : response.headers) {
        out.insert(name, value);
    }
    out.body() = std::move(response.body);
    return out;
}

HttpResponse error_response(const ApiError& error, unsigned version) {
    return to_http(Response::from_error(error), version);
}

// Binary mode so the bytes are sent unchanged; nullopt when the file cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return std::move(content).str();
}

// What the reply needs to know about its request, kept apart because the
// request itself may be handed on (moved) to an endpoint.
struct RequestFacts {
    // The defaults describe a request whose header never parsed: logged as "-", answered as
    // HTTP/1.1 and never kept alive.
    http::verb method = http::verb::get;
    std::string methodText = "-";
    unsigned version = 11;
    bool keepAlive = false;
    // Copied Origin header, later handed to the CORS policy when the reply is written.
    std::optional<std::string> origin;

    static RequestFacts of(const HttpRequest& request) {
        RequestFacts facts{request.method(), std::string(request.method_string()),
                           request.version(), request.keep_alive(), std::nullopt};
        if (const auto it = request.find(http::field::origin); it != request.end()) {
            facts.origin = std::string(it->value());
        }
        return facts;
    }
};

// 405 reply whose Allow header joins the allowed methods with ", ", e.g. {GET, POST} gives "GET,
// POST".
HttpResponse method_not_allowed(const std::vector<http::verb>& allowed, unsigned version) {
    auto response = error_response(
        ApiError::with_status(http::status::method_not_allowed, "Method not allowed"), version);
    std::string allow;
    for (const auto method : allowed) {
        allow += allow.empty() ? "" : ", ";
        allow += http::to_string(method);
    }
    response.set(http::field::allow, allow);
    return response;
}

// Runs a route's handler; its exceptions stop here.
//
// A note for every co_spawn in the service: GCC 12 destroys twice a function
// object (a lambda with captures) handed to co_spawn with use_awaitable, so
// coroutines are spawned as awaitables and keep what they need alive
// through their own parameters.
asio::awaitable<Response> call_handler(const Router::Route& route, const RequestContext& ctx) {
    // into_response() also runs inside the try, so a throw while converting the handler's result
    // still becomes a 500.
    try {
        co_return route.handler(ctx).into_response();
    } catch (const std::exception& error) {
        log_line(LogLevel::Error, "handler for " + route.pattern + " failed: " + error.what());
    } catch (...) {
        log_line(LogLevel::Error, "handler for " + route.pattern + " failed");
    }
    // Reached only after a caught exception; the client gets the generic internal error, and the
    // details go only to the log.
    co_return Response::from_error(ApiError::internal());
}

// Matches "/api" and everything under "/api/", but not "/apiary".
bool is_api_path(std::string_view path) { return path == "/api" || path.starts_with("/api/"); }

ApiError malformed_request() {
    return ApiError::bad_request("Malformed request", "The request is not valid HTTP/1.1");
}

// The answer to a request the parser gave up on, or nullopt when there is no
// one left to answer (the client went away or stopped halfway).
std::optional<ApiError> refusal_for(const beast::error_code& ec) {
    // Comparing against the category of any http::error code separates Beast parser errors from
    // socket errors such as a reset or an expired timer.
    if (ec.category() != http::make_error_code(http::error::end_of_stream).category()) {
        return std::nullopt;  // the socket failed or timed out
    }
    // Size limits map to 431 and 413 and syntax faults to 400. Other codes, e.g. end_of_stream
    // when the client closes between requests or partial_message when it stops mid-message, get no
    // reply.
    switch (static_cast<http::error>(ec.value())) {
        case http::error::header_limit:
            return ApiError::with_status(http::status::request_header_fields_too_large,
                                         "Request headers too large");
        case http::error::body_limit:
            return ApiError::payload_too_large("Request body too large");
        case http::error::bad_line_ending:
        case http::error::bad_method:
        case http::error::bad_target:
        case http::error::bad_version:
        case http::error::bad_field:
        case http::error::bad_value:
        case http::error::bad_content_length:
        case http::error::bad_transfer_encoding:
        case http::error::bad_chunk:
        case http::error::bad_chunk_extension:
        case http::error::bad_obs_fold:
        case http::error::multiple_content_length:
            return malformed_request();
        case http::error::end_of_stream:
        case http::error::partial_message:
        case http::error::short_read:
        case http::error::need_more:
        case http::error::unexpected_body:
        case http::error::need_buffer:
        case http::error::end_of_chunk:
        case http::error::buffer_overflow:
        case http::error::bad_alloc:
        case http::error::bad_status:
        case http::error::bad_reason:
        case http::error::stale_parser:
            return std::nullopt;
    }
    // Reached for a value outside the listed enumerators.
    return std::nullopt;
}

// A request body whose length cannot be known: a transfer coding other than
// chunked comes last, so the body would run until the connection closes.
bool has_unknown_length(const http::request_parser<http::string_body>& parser) {
    // Example: "Transfer-Encoding: gzip" alone counts as unknown length, while "gzip, chunked" is
    // read as chunked.
    return parser.get().count(http::field::transfer_encoding) != 0 && !parser.chunked();
}

}  // namespace

// Held by shared_ptr so the accept loop, each connection and posted handlers keep it alive while
// they run.
struct HttpServer::Impl : std::enable_shared_from_this<Impl> {
    class Connection;

    Impl(asio::io_context& io, const Router& router, ServerOptions options)
        : io(io),
          router(router),
          options(std::move(options)),
          workers(std::max<std::size_t>(1, this->options.worker_threads)),
          acceptor(asio::make_strand(io)) {
        // A web root that is not a usable folder is logged and left unset, which turns static
        // serving off instead of failing construction.
        if (this->options.web_root) {
            StaticSite candidate(*this->options.web_root);
            if (candidate.ok()) {
                site.emplace(std::move(candidate));
            } else {
                log_line(LogLevel::Warn,
                         "web root is not a folder: " + this->options.web_root->string());
            }
        }
    }

    asio::awaitable<void> accept_loop();
    // The first mount in mount() order whose prefix starts the path wins; it is a plain prefix
    // test, so "/rt" also matches "/rtx".
    const std::shared_ptr<Endpoint>* mount_for(std::string_view path) const {
        for (const auto& [prefix, endpoint] : mounts) {
            if (path.starts_with(prefix)) {
                return &endpoint;
            }
        }
        return nullptr;
    }
    std::size_t body_limit_for(http::verb method, std::string_view path) const;
    asio::awaitable<HttpResponse> answer(HttpRequest& request, const Target& target,
                                         const std::string& clientAddress);
    asio::awaitable<HttpResponse> run_route(const Router::Match& match, HttpRequest& request,
                                            const Target& target, const std::string& clientAddress);
    HttpResponse serve_static(const HttpRequest& request, const Target& target);

    asio::io_context& io;
    const Router& router;
    const ServerOptions options;
    std::optional<StaticSite> site;
    // Filled by mount() before listen() and only read afterwards.
    std::vector<std::pair<std::string, std::shared_ptr<Endpoint>>> mounts;
    // Runs route handlers so blocking work keeps the io_context threads free.
    asio::thread_pool workers;
    tcp::acceptor acceptor;

    std::mutex mutex;  // guards the two below
    // Keyed by raw pointer so run() can erase its own entry. The value is weak, so the map never
    // keeps a connection alive; only its coroutine does.
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
    // Once true, newly accepted sockets are dropped and further shutdown() calls return at once.
    bool stopping = false;
};

// One accepted TCP connection. Its state is touched only on its strand (the
// socket's executor), where its coroutine runs.
class HttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    // executor_ is taken before the socket is moved into the stream; an unreadable peer address is
    // recorded as "unknown".
    Connection(std::shared_ptr<Impl> server, tcp::socket socket)
        : server_(std::move(server)), executor_(socket.get_executor()), stream_(std::move(socket)) {
        beast::error_code ec;
        const auto remote = stream_.socket().remote_endpoint(ec);
        address_ = ec ? "unknown" : remote.address().to_string();
    }

    // The connection's life: reads and answers requests until it is done.
    // Takes a reference so that it lives as long as it runs.
    static asio::awaitable<void> run(std::shared_ptr<Connection> self);
    asio::any_io_executor executor() const { return executor_; }

    // Closes the connection when idle, or after the response in progress.
    void stop() {
        // Posted because the flags and socket belong to the strand; capturing shared_from_this()
        // keeps the object alive until the handler runs.
        asio::post(executor_, [self = shared_from_this()] {
            self->closing_ = true;
            // Only a connection waiting for its next header is cut: the cancel aborts that read so
            // run() ends. A busy connection sees closing_ after its reply, and a handed-over
            // stream is left alone.
            if (self->idle_ && !self->handedOver_) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                self->stream_.cancel();
            }
        });
    }

private:
    asio::awaitable<bool> serve_one(beast::flat_buffer& buffer);
    asio::awaitable<void> discard_input();
    asio::awaitable<void> refuse(HttpResponse response, const RequestFacts& request,
                                 std::chrono::steady_clock::time_point started,
                                 std::string_view path);
    asio::awaitable<void> write(HttpResponse response, const RequestFacts& request,
                                std::chrono::steady_clock::time_point started,
                                std::string_view path);

    const std::shared_ptr<Impl> server_;
    const asio::any_io_executor executor_;  // a strand; outlives a handed-over stream
    // Moved to an endpoint on a WebSocket upgrade; after that, handedOver_ keeps run() and stop()
    // off it.
    beast::tcp_stream stream_;
    std::string address_;
    // True only while awaiting the next request header, the one point where stop() may cut the
    // socket without losing a reply.
    bool idle_ = false;
    // Ends the request loop after the current response and turns keep-alive off in the reply
    // written.
    bool closing_ = false;
    // Set by refuse(), so run() drains unread input before closing.
    bool lingering_ = false;
    bool handedOver_ = false;
};

asio::awaitable<void> HttpServer::Impl::accept_loop() {
    // Holding self keeps Impl alive for as long as the loop runs.
    auto self = shared_from_this();
    while (true) {
        auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io), kTuple);
        // Closing the acceptor in shutdown() aborts the pending accept, which ends the loop.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            co_return;
        }
        if (ec) {
            log_line(LogLevel::Warn, "accept failed: " + ec.message());
            // Other accept errors are logged and the loop carries on, so one failed accept does
            // not stop the server.
            continue;
        }
        // Answers and realtime frames are small and latency-bound: no Nagle.
        socket.set_option(tcp::no_delay(true), ec);
        auto connection = std::make_shared<Connection>(self, std::move(socket));
        {
            const std::lock_guard lock(mutex);
            if (stopping) {
                continue;  // the socket closes with the connection object
            }
            connections.emplace(connection.get(), connection);
        }
        // The executor is read before the pointer is moved into run()'s argument; within one call,
        // argument evaluation order is unspecified.
        const auto executor = connection->executor();
        asio::co_spawn(executor, Connection::run(std::move(connection)), asio::detached);
    }
}

// Same precedence as answer(): a mount's limit first, then the matched route's; a
// method-not-allowed or unmatched path gets the JSON default.
std::size_t HttpServer::Impl::body_limit_for(http::verb method, std::string_view path) const {
    if (const auto* endpoint = mount_for(path)) {
        return (*endpoint)->max_body_bytes();
    }
    const auto match = router.match(method, path);
    if (match.kind == Router::Match::Kind::Found) {
        return match.route->options.max_body_bytes;
    }
    return kMaxJsonBodyBytes;
}

asio::awaitable<void> HttpServer::Impl::Connection::run(std::shared_ptr<Connection> self) {
    // The buffer lives across requests, so bytes already read past one request feed the next one's
    // parse.
    beast::flat_buffer buffer;
    try {
        while (!self->closing_) {
            if (!co_await self->serve_one(buffer)) {
                break;
            }
        }
    } catch (const std::exception& error) {
        log_line(LogLevel::Error, std::string("connection failed: ") + error.what());
    }
    // The send side is half-closed first so the client sees the response end, then refused input
    // is drained, then the socket closes; none of this happens once an endpoint owns the stream.
    if (!self->handedOver_) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (self->lingering_) {
            co_await self->discard_input();
        }
        self->stream_.close();
    }
    // Erased last and under the mutex, so connection_count() still counts a connection until its
    // socket is closed.
    const std::lock_guard lock(self->server_->mutex);
    self->server_->connections.erase(self.get());
}

// Reads what the client still sends, within limits, and drops it.
asio::awaitable<void> HttpServer::Impl::Connection::discard_input() {
    // Reads in 16 KiB chunks until the client closes, an error or the linger timer ends a read, or
    // kLingerMaxBytes have been dropped.
    std::array<char, 16 * 1024> sink;
    std::size_t total = 0;
    stream_.expires_after(kLingerTimeout);
    while (total < kLingerMaxBytes) {
        auto [ec, bytes] = co_await stream_.async_read_some(asio::buffer(sink), kTuple);
        if (ec) {
            break;
        }
        total += bytes;
    }
}

// Reads and answers one request. False when the connection is done.
asio::awaitable<bool> HttpServer::Impl::Connection::serve_one(beast::flat_buffer& buffer) {
    // The header is read with an empty body first, so the body limit can be chosen from the target
    // before any body byte is read.
    http::request_parser<http::empty_body> headerParser;
    headerParser.header_limit(kMaxHeaderBytes);
    // The body's limit depends on the route, known once the header is in.
    headerParser.body_limit(boost::none);
    // The idle timeout covers both waiting for and reading the header; idle_ brackets that wait
    // for stop().
    stream_.expires_after(kIdleTimeout);
    idle_ = true;
    auto [readError, headerBytes] =
        co_await http::async_read_header(stream_, buffer, headerParser, kTuple);
    idle_ = false;
    if (readError) {
        // A client that closes between requests, or a timeout, gets no refusal and the connection
        // just ends; a malformed or oversized header is answered with 400, 431 or 413.
        if (const auto refusal = refusal_for(readError)) {
            // Named, not a braced temporary: GCC 12 miscompiles aggregate
            // temporaries inside co_await expressions.
            const RequestFacts unknownRequest;
            co_await refuse(error_response(*refusal, 11), unknownRequest,
                            std::chrono::steady_clock::now(), "-");
        }
        co_return false;
    }
    // Timing starts once the header is in, so idle waiting is left out of the logged duration.
    const auto started = std::chrono::steady_clock::now();

    const auto target = split_target(headerParser.get().target());
    // A target that does not parse still has its body read under the JSON default limit; its 400
    // comes afterwards.
    const std::string logPath = target ? target->encodedPath : std::string("-");
    const auto limit =
        target ? server_->body_limit_for(headerParser.get().method(), target->encodedPath)
               : kMaxJsonBodyBytes;
    const auto declaredLength = headerParser.content_length();
    // A Content-Length above the limit is refused before reading: with a 1 MiB limit and
    // Content-Length 5 MiB, the 413 goes out without a byte of body read.
    const bool declaredTooLarge = declaredLength && *declaredLength > limit;

    // The conversion keeps the parsed header and parser state, so reading continues at the body.
    http::request_parser<http::string_body> parser{std::move(headerParser)};
    parser.body_limit(limit);
    // Refused with 400 before reading, since such a body would end only when the client closes.
    if (has_unknown_length(parser)) {
        co_await refuse(error_response(malformed_request(), parser.get().version()),
                        RequestFacts::of(parser.get()), started, logPath);
        co_return false;
    }
    beast::error_code bodyError;
    // Bodies without a declared length can still pass the limit while being read; that shows up as
    // body_limit below.
    if (!declaredTooLarge) {
        stream_.expires_after(kRequestReadTimeout);
        std::tie(bodyError, std::ignore) =
            co_await http::async_read(stream_, buffer, parser, kTuple);
    }
    if (declaredTooLarge || bodyError == http::error::body_limit) {
        const auto& oversizedRequest = parser.get();
        // A mounted endpoint builds its own oversize reply, others get the JSON 413; either way
        // refuse() drains the rest and closes.
        const auto* endpoint = target ? server_->mount_for(target->encodedPath) : nullptr;
        auto refusal = endpoint
                           ? (*endpoint)->oversized(oversizedRequest)
                           : error_response(ApiError::payload_too_large("Request body too large"),
                                            oversizedRequest.version());
        co_await refuse(std::move(refusal), RequestFacts::of(oversizedRequest), started, logPath);
        co_return false;
    }
    // Other body errors are answered only for parser syntax faults; a dropped or timed-out client
    // is simply closed.
    if (bodyError) {
        if (const auto refusal = refusal_for(bodyError)) {
            const auto& halfRead = parser.get();
            co_await refuse(error_response(*refusal, halfRead.version()),
                            RequestFacts::of(halfRead), started, logPath);
        }
        co_return false;
    }
    // No deadline while the request is answered, so slow handlers and long-polling endpoints are
    // not cut off; write() sets its own.
    stream_.expires_never();
    auto request = parser.release();
    const auto facts = RequestFacts::of(request);

    // The request itself was read in full, so keep-alive stays possible after this 400.
    if (!target) {
        co_await write(
            error_response(ApiError::bad_request("Invalid request target"), request.version()),
            facts, started, "-");
        co_return facts.keepAlive && !closing_;
    }

    // Upgrades go only to a mounted endpoint; on any other path they get 404 and the connection
    // closes.
    if (beast::websocket::is_upgrade(request)) {
        if (const auto* upgradeEndpoint = server_->mount_for(target->encodedPath)) {
            if (server_->options.access_log) {
                log_line(LogLevel::Info, address_ + " UPGRADE " + logPath);
            }
            // Set before the stream is moved, so run() and stop() leave it alone; run() then drops
            // the map entry, so connection_count() no longer counts it.
            handedOver_ = true;
            (*upgradeEndpoint)->upgrade(std::move(stream_), std::move(request), address_);
            co_return false;
        }
        co_await write(error_response(ApiError::not_found("Not found"), request.version()), facts,
                       started, logPath);
        co_return false;
    }

    auto response = co_await server_->answer(request, *target, address_);
    co_await write(std::move(response), facts, started, logPath);
    // Keep-alive ends when the client asked to close or when a stop or write error marked this
    // connection closing.
    co_return facts.keepAlive && !closing_;
}

// Answers a request that cannot be read through, and ends the connection.
// Clients that send their whole request before reading the answer would see
// a reset instead of it, so what they still send is read and dropped first.
asio::awaitable<void> HttpServer::Impl::Connection::refuse(
    HttpResponse response, const RequestFacts& request,
    std::chrono::steady_clock::time_point started, std::string_view path) {
    // closing_ also makes write() send Connection: close with this reply.
    closing_ = true;
    lingering_ = true;
    co_await write(std::move(response), request, started, path);
}

asio::awaitable<void> HttpServer::Impl::Connection::write(
    HttpResponse response, const RequestFacts& request,
    std::chrono::steady_clock::time_point started, std::string_view path) {
    // CORS headers are applied to every reply written here, refusals included.
    server_->options.cors.apply(request.origin, response);
    response.keep_alive(request.keepAlive && !closing_);
    response.prepare_payload();
    // For HEAD, the body is emptied after sizing but the length is kept, e.g. a 1200-byte page
    // answers HEAD with Content-Length: 1200 and no body; the log reports the same 1200.
    const auto bodySize = response.body().size();
    if (request.method == http::verb::head) {
        response.body().clear();
        response.content_length(bodySize);
    }
    // A client that will not read the reply makes the write time out, which then marks the
    // connection closing.
    stream_.expires_after(kRequestReadTimeout);
    auto [ec, written] = co_await http::async_write(stream_, response, kTuple);
    stream_.expires_never();
    if (ec) {
        closing_ = true;
    }
    if (server_->options.access_log) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
        // Path only: query strings may carry tokens, and headers and bodies
        // are never logged.
        log_line(LogLevel::Info, address_ + " " + request.methodText + " " + std::string(path) +
                                     " " + std::to_string(response.result_int()) + " " +
                                     std::to_string(bodySize) + "B " + std::to_string(elapsed) +
                                     "ms");
    }
}

asio::awaitable<HttpResponse> HttpServer::Impl::answer(HttpRequest& request, const Target& target,
                                                       const std::string& clientAddress) {
    const auto& path = target.encodedPath;
    // A preflight is an OPTIONS request carrying Access-Control-Request-Method; a plain OPTIONS
    // falls through to mounts and routes.
    if (request.method() == http::verb::options &&
        request.count(http::field::access_control_request_method)) {
        co_return options.cors.preflight(request);
    }
    if (const auto* endpoint = mount_for(path)) {
        // The request is moved into the endpoint; serve_one only uses its copied RequestFacts
        // afterwards.
        auto endpointReply = co_await (*endpoint)->handle(std::move(request), clientAddress);
        co_return endpointReply;
    }
    const auto match = router.match(request.method(), path);
    if (match.kind == Router::Match::Kind::Found) {
        auto routeReply = co_await run_route(match, request, target, clientAddress);
        co_return routeReply;
    }
    if (match.kind == Router::Match::Kind::MethodNotAllowed) {
        co_return method_not_allowed(match.allowed, request.version());
    }
    const bool readOnly =
        request.method() == http::verb::get || request.method() == http::verb::head;
    // Static files are served only for GET and HEAD outside /api with a web root set; unmatched
    // /api paths get the JSON 404.
    if (!is_api_path(path) && readOnly && site) {
        co_return serve_static(request, target);
    }
    co_return error_response(ApiError::not_found("Not found", "Route not found"),
                             request.version());
}

asio::awaitable<HttpResponse> HttpServer::Impl::run_route(const Router::Match& match,
                                                          HttpRequest& request,
                                                          const Target& target,
                                                          const std::string& clientAddress) {
    const auto& route = *match.route;
    RequestContext ctx;
    ctx.method = request.method();
    // The decoded path goes to handlers, falling back to the encoded text when decoding fails.
    ctx.path = percent_decode(target.encodedPath, false).value_or(target.encodedPath);
    ctx.path_params = match.params;
    ctx.query = parse_query(target.encodedQuery);
    for (const auto& field : request) {
        // Header names are lowercased so handlers can look them up by lowercase name whatever case
        // the client sent.
        ctx.headers.emplace_back(to_lower(field.name_string()), std::string(field.value()));
    }
    ctx.client_address = clientAddress;
    // The body is moved out; the request is not used for its body afterwards.
    ctx.raw_body = std::move(request.body());
    // Empty or whitespace-only bodies skip JSON parsing and leave ctx.body at its default.
    if (route.options.parse_json && !trim(ctx.raw_body).empty()) {
        boost::system::error_code ec;
        ctx.body = parse_json(ctx.raw_body, ec);
        if (ec) {
            co_return error_response(
                ApiError::bad_request("Invalid JSON", "The request body is not valid JSON"),
                request.version());
        }
    }

    // Handlers may block (database, password hashing): run them on the worker
    // pool and come back to this connection's strand for the reply.
    auto response = co_await asio::co_spawn(workers, call_handler(route, ctx), use_awaitable);
    // call_handler holds route and ctx by reference; they stay valid because this coroutine waits
    // for the spawned handler to finish.
    co_return to_http(std::move(response), request.version());
}

HttpResponse HttpServer::Impl::serve_static(const HttpRequest& request, const Target& target) {
    // The lookup refuses the path (403), finds a file, or finds neither (404); a found file that
    // cannot be read also gives 404.
    const auto resolution = site->lookup(target.encodedPath);
    if (std::holds_alternative<RefusedPath>(resolution)) {
        return error_response(ApiError::forbidden("Forbidden path"), request.version());
    }
    const auto* found = std::get_if<FoundFile>(&resolution);
    auto content = found ? read_file(found->path) : std::nullopt;
    if (!content) {
        return error_response(ApiError::not_found("Not found"), request.version());
    }
    HttpResponse response{http::status::ok, request.version()};
    response.set(http::field::content_type, content_type_for(found->path));
    // Built assets carry content hashes in their names; the index must be
    // fetched anew so that a new build is picked up.
    const bool hashedAsset = target.encodedPath.starts_with("/assets/");
    response.set(http::field::cache_control,
                 hashedAsset ? "public, max-age=31536000, immutable" : "no-cache");
    // nosniff makes browsers keep to the declared content type instead of guessing from the bytes.
    response.set("X-Content-Type-Options", "nosniff");
    response.body() = std::move(*content);
    return response;
}

HttpServer::HttpServer(asio::io_context& io, const Router& router, ServerOptions options)
    : impl_(std::make_shared<Impl>(io, router, std::move(options))) {}

HttpServer::~HttpServer() {
    // Stops accepting and closes idle connections, then waits for the worker pool so no handler is
    // still running once the server is destroyed.
    shutdown();
    impl_->workers.join();
}

void HttpServer::mount(std::string prefix, std::shared_ptr<Endpoint> endpoint) {
    // Appended in call order, which is the order mount_for() tries them.
    impl_->mounts.emplace_back(std::move(prefix), std::move(endpoint));
}

// Each step runs only if the one before succeeded; the first error's message is returned, and the
// accept loop starts only on success.
std::optional<std::string> HttpServer::listen(const tcp::endpoint& address) {
    auto& acceptor = impl_->acceptor;
    beast::error_code ec;
    acceptor.open(address.protocol(), ec);
    if (!ec) {
        // reuse_address lets a restarted server bind the port while old connections on it are
        // still in TIME_WAIT.
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor.bind(address, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        return ec.message();
    }
    asio::co_spawn(acceptor.get_executor(), impl_->accept_loop(), asio::detached);
    return std::nullopt;
}

tcp::endpoint HttpServer::local_endpoint() const {
    beast::error_code ec;
    // The error is ignored, so a closed acceptor yields a default endpoint.
    return impl_->acceptor.local_endpoint(ec);
}

void HttpServer::shutdown() {
    // Live connections are gathered under the lock and stopped outside it; stop() only posts to
    // each strand.
    std::vector<std::shared_ptr<Impl::Connection>> open;
    {
        const std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) {
            return;
        }
        impl_->stopping = true;
        for (const auto& [key, weak] : impl_->connections) {
            if (auto connection = weak.lock()) {
                open.push_back(std::move(connection));
            }
        }
    }
    // The close is posted to the acceptor's strand, where it aborts the pending accept.
    asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
    });
    for (const auto& connection : open) {
        connection->stop();
    }
}

std::size_t HttpServer::connection_count() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->connections.size();
}

std::optional<tcp::endpoint> parse_listen_address(std::string_view text) {
    // rfind takes the last colon, so "[::1]:8080" splits into "[::1]" and "8080"; an empty host or
    // port is rejected.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        return std::nullopt;
    }
    auto host = text.substr(0, colon);
    const auto portText = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    unsigned port = 0;
    for (const char c : portText) {
        // The port is built digit by digit and rejected once it passes 65535, e.g. "70000" fails
        // at its last digit; any non-digit fails too.
        if (c < '0' || c > '9' || (port = port * 10 + (c - '0')) > 65535) {
            return std::nullopt;
        }
    }
    // Only "localhost" is mapped; other names fail make_address and return nullopt.
    if (host == "localhost") {
        host = "127.0.0.1";
    }
    beast::error_code ec;
    const auto address = asio::ip::make_address(std::string(host), ec);
    if (ec) {
        return std::nullopt;
    }
    return tcp::endpoint(address, static_cast<unsigned short>(port));
}

}  // namespace zelta::net
