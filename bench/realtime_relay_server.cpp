// The realtime relay measured by realtime_relay.mjs: the service's own realtime gateway on its
// Socket.IO library, with the access-token check replaced by "the token is the user id" so that
// the load needs no accounts. Everything else (user rooms, the peer relay, presence tracking) is
// the code the service runs.
//
//   realtime_relay_server --port N [--threads N]

#include <boost/asio/io_context.hpp>
#include <iostream>

#include "common/clock.h"
#include "net/command_line.h"
#include "net/http_server.h"
#include "net/log.h"
#include "net/process_runner.h"
#include "net/router.h"
#include "realtime/gateway.h"
#include "socketio/server.h"

int main(int argc, char** argv) {
    using namespace zelta;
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
    const SystemClock clock;
    realtime::Gateway gateway(
        realtime.of("/"), clock,
        {.authenticate = [](std::string_view token) -> Result<realtime::SocketSignIn> {
             return realtime::SocketSignIn{.userId = std::string(token),
                                           .sessionId = std::string(token)};
         },
         .record_presence = [](const realtime::PresenceChange&) -> Result<bool> { return true; },
         .presence_audience = [](std::string_view) -> Result<std::vector<std::string>> {
             return std::vector<std::string>{};
         },
         // Calls are relayed between the members of a running call's chat; here every call runs
         // in one chat everyone is a member of.
         .is_member = [](std::string_view, std::string_view) -> Result<bool> { return true; },
         .running_call_chat = [](std::string_view) -> Result<std::optional<std::string>> {
             return std::optional<std::string>("bench");
         }});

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
