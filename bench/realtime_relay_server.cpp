// The realtime relay measured by realtime_relay.mjs, built on the service's
// Socket.IO library: a client connects with auth {userId}, joins the room of
// its user, and each "relay" event carrying `toUserId` goes to that user's
// room with `fromUserId` added.
//
//   realtime_relay_server --port N [--threads N]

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

std::optional<socketio::ConnectError> relay(socketio::Namespace& nsp,
                                            const std::shared_ptr<socketio::Socket>& socket) {
    const auto& auth = socket->handshake().auth;
    const auto* userId = auth.is_object() ? auth.as_object().if_contains("userId") : nullptr;
    if (userId == nullptr || !userId->is_string()) {
        return socketio::ConnectError{"Unauthorized"};
    }
    const std::string from(userId->as_string());
    socket->join("user:" + from);
    socket->on("relay", [&nsp, from](socketio::Socket&, socketio::Payload args, socketio::Ack) {
        if (args.args.empty() || !args.args[0].is_object()) {
            return;
        }
        auto& message = args.args[0].as_object();
        const auto* to = message.if_contains("toUserId");
        if (to == nullptr || !to->is_string()) {
            return;
        }
        const auto room = "user:" + std::string(to->as_string());
        message["fromUserId"] = from;
        nsp.emit_to(room, "relay", std::move(args));
    });
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    net::CommandLine flags(argc, argv, {"port", "threads"});
    const auto port = flags.number("port", 3000);
    const auto threads = flags.number("threads", 2);
    if (flags.error() || port > 65535) {
        std::cerr << flags.error().value_or("bad --port") << "\n";
        return 2;
    }
    net::set_log_threshold(net::LogLevel::Warn);

    boost::asio::io_context io;
    socketio::Server realtime(io, {});
    auto& nsp = realtime.of("/");
    nsp.on_connection([&nsp](const auto& socket) { return relay(nsp, socket); });

    const net::Router router;
    net::HttpServer server(io, router,
                           {.cors = net::CorsPolicy({}),
                            .web_root = std::nullopt,
                            .worker_threads = 1,
                            .access_log = false});
    server.mount("/socket.io/", realtime.endpoint());
    if (const auto error = server.listen(
            {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)})) {
        std::cerr << "cannot listen: " << *error << "\n";
        return 1;
    }
    std::cout << "ready " << server.local_endpoint().port() << std::endl;
    net::run_until_signal(io, threads, net::server_shutdown(server, realtime));
    return 0;
}
