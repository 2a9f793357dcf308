// socketio-echo: a Socket.IO server that echoes, to check the realtime
// library against real clients.
//
//   socketio-echo [--port 3000] [--ping-interval MS] [--ping-timeout MS]
//                 [--max-payload BYTES] [--connect-timeout MS] [--quiet]
//
// On connection it emits "auth" with the handshake's auth payload; it
// answers "message" with "message-back" carrying the same arguments and
// "message-with-ack" through the acknowledgement. The main namespace and
// "/custom" behave the same.

#include <boost/asio/io_context.hpp>
#include <iostream>

#include "net/command_line.h"
#include "net/http_server.h"
#include "net/log.h"
#include "net/process_runner.h"
#include "net/router.h"
#include "socketio/server.h"

namespace {

using namespace zelta;

constexpr std::string_view kUsage =
    "usage: socketio-echo [--port N] [--ping-interval MS] [--ping-timeout MS]\n"
    "                     [--max-payload BYTES] [--connect-timeout MS] [--quiet]\n";

// Handles each new connection on either namespace: it sends the handshake's auth value back at
// once, then installs the two echo handlers on that socket.
std::optional<socketio::ConnectError> echo(const std::shared_ptr<socketio::Socket>& socket) {
    socketio::Payload auth;
    // The whole auth value becomes the single argument of the "auth" event.
    auth.args.push_back(socket->handshake().auth);
    socket->emit("auth", std::move(auth));
    // The arguments are sent back unchanged as a new event; the acknowledgement is ignored.
    socket->on("message", [](socketio::Socket& self, socketio::Payload args, socketio::Ack) {
        self.emit("message-back", std::move(args));
    });
    // Here the reply goes only through the acknowledgement, and no event is emitted.
    socket->on("message-with-ack", [](socketio::Socket&, socketio::Payload args,
                                      socketio::Ack ack) { ack(std::move(args)); });
    // No ConnectError is ever returned, for any socket.
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    net::CommandLine flags(
        argc, argv,
        {"port", "ping-interval", "ping-timeout", "max-payload", "connect-timeout", "threads"},
        {"quiet", "help"});
    socketio::ServerOptions options;
    // Each option's default comes from ServerOptions, so a flag only overrides what it names.
    const auto port = flags.number("port", 3000);
    options.engine.ping_interval =
        flags.milliseconds("ping-interval", options.engine.ping_interval);
    options.engine.ping_timeout = flags.milliseconds("ping-timeout", options.engine.ping_timeout);
    options.engine.max_payload = flags.number("max-payload", options.engine.max_payload);
    options.connect_timeout = flags.milliseconds("connect-timeout", options.connect_timeout);
    // This thread count is for run_until_signal; the HTTP server below keeps one worker thread.
    const auto threads = flags.number("threads", 2);
    // Help is checked before errors, so "--help" prints usage and exits 0 even with bad flags.
    if (flags.has("help")) {
        std::cout << kUsage;
        return 0;
    }
    if (flags.error() || port > 65535) {
        // With no flag error the port caused this, so e.g. "--port 70000" prints the port message
        // and exits 2.
        std::cerr << flags.error().value_or("--port must be below 65536") << "\n" << kUsage;
        return 2;
    }
    if (flags.has("quiet")) {
        net::set_log_threshold(net::LogLevel::Warn);
    }

    boost::asio::io_context io;
    socketio::Server realtime(io, options);
    realtime.of("/").on_connection(echo);
    realtime.of("/custom").on_connection(echo);

    const net::Router router;
    // Any origin is allowed, so browser clients served from elsewhere can connect; there is no web
    // root.
    net::HttpServer server(io, router,
                           {.cors = net::CorsPolicy::allow_any(),
                            .web_root = std::nullopt,
                            .worker_threads = 1,
                            .access_log = false});
    server.mount("/socket.io/", realtime.endpoint());
    // The port was checked to be at most 65535, so the cast keeps its value; only loopback is
    // bound.
    const boost::asio::ip::tcp::endpoint address(boost::asio::ip::make_address("127.0.0.1"),
                                                 static_cast<unsigned short>(port));
    if (const auto error = server.listen(address)) {
        net::log_line(net::LogLevel::Error,
                      "cannot listen on port " + std::to_string(port) + ": " + *error);
        return 1;
    }
    // The port is read back from the server rather than taken from the flag.
    net::log_line(net::LogLevel::Info, "socketio-echo listening on port " +
                                           std::to_string(server.local_endpoint().port()));
    // Blocks until a signal arrives, then runs the shutdown of both servers.
    net::run_until_signal(io, threads, net::server_shutdown(server, realtime));
    return 0;
}
