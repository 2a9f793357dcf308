// zelta-service: the online service the client talks to, on one machine.
//
//   zelta-service [--listen 127.0.0.1:8787] [--data-dir DIR] [--web-root DIR]
//                 [--allowed-origin ORIGIN]... [--threads N] [--quiet]

#include <boost/asio/io_context.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "net/command_line.h"
#include "net/http_server.h"
#include "net/log.h"
#include "net/process_runner.h"
#include "net/router.h"
#include "socketio/server.h"

namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using namespace zelta;

constexpr std::string_view kDefaultListen = "127.0.0.1:8787";
constexpr std::string_view kVersion = ZELTA_SERVICE_VERSION;

constexpr std::string_view kUsage =
    "usage: zelta-service [--listen HOST:PORT] [--data-dir DIR] [--web-root DIR]\n"
    "                     [--allowed-origin ORIGIN]... [--threads N] [--quiet]\n";

// The health documents and the release manifest: the routes that belong to
// the service as a whole rather than to one subsystem.
void add_service_routes(net::Router& router, const fs::path& dataDir) {
    const auto started = std::chrono::steady_clock::now();
    router.add(http::verb::get, "/health", [](const net::RequestContext&) -> net::HandlerResult {
        return net::Response::json(boost::json::object{{"status", "ok"}});
    });
    router.add(http::verb::get, "/health/status",
               [started](const net::RequestContext&) -> net::HandlerResult {
                   const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count();
                   return net::Response::json(boost::json::object{
                       {"status", "ok"},
                       {"version", kVersion},
                       {"uptime", uptime},
                   });
               });
    router.add(
        http::verb::get, "/downloads/releases.json",
        [manifest = dataDir / "releases.json"](const net::RequestContext&) -> net::HandlerResult {
            std::ifstream in(manifest, std::ios::binary);
            if (!in) {
                return net::ApiError::not_found("Not found", "No release manifest");
            }
            std::ostringstream content;
            content << in.rdbuf();
            return net::Response::text(std::move(content).str(), "application/json")
                .add_header("Cache-Control", "no-cache");
        });
}

}  // namespace

int main(int argc, char** argv) {
    net::CommandLine flags(argc, argv,
                           {"listen", "data-dir", "web-root", "allowed-origin", "threads"},
                           {"quiet", "help"});
    const auto listenText = flags.value("listen").value_or(std::string(kDefaultListen));
    const auto threads = flags.number("threads", std::max(2u, std::thread::hardware_concurrency()));
    if (flags.has("help")) {
        std::cout << kUsage;
        return 0;
    }
    if (flags.error()) {
        std::cerr << *flags.error() << "\n" << kUsage;
        return 2;
    }
    const auto listen = net::parse_listen_address(listenText);
    if (!listen) {
        std::cerr << "invalid --listen address: " << listenText << "\n";
        return 2;
    }
    if (flags.has("quiet")) {
        net::set_log_threshold(net::LogLevel::Warn);
    }

    const fs::path dataDir = flags.value("data-dir").value_or("zelta-data");
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
        net::log_line(net::LogLevel::Error,
                      "cannot create the data folder " + dataDir.string() + ": " + ec.message());
        return 1;
    }

    net::Router router;
    add_service_routes(router, dataDir);

    boost::asio::io_context io;
    // TODO(#3): authenticate the handshake's auth.token once sessions exist;
    // until then the realtime endpoint speaks the protocol but accepts no one.
    socketio::Server realtime(io, {});
    realtime.of("/").on_connection([](const std::shared_ptr<socketio::Socket>&) {
        return std::optional<socketio::ConnectError>(socketio::ConnectError{"Unauthorized"});
    });

    // The web origins are the ones the service is reached at, wherever it listens.
    const auto port = std::to_string(listen->port());
    auto origins = flags.values("allowed-origin");
    origins.push_back("http://127.0.0.1:" + port);
    origins.push_back("http://localhost:" + port);
    net::ServerOptions options{
        .cors = net::CorsPolicy(net::default_service_origins(std::move(origins))),
        .web_root = std::nullopt,
        .worker_threads = threads,
    };
    if (const auto webRoot = flags.value("web-root")) {
        options.web_root = fs::path(*webRoot);
    }
    net::HttpServer server(io, router, std::move(options));
    server.mount("/socket.io/", realtime.endpoint());
    if (const auto error = server.listen(*listen)) {
        net::log_line(net::LogLevel::Error, "cannot listen on " + listenText + ": " + *error);
        return 1;
    }
    const auto bound = server.local_endpoint();
    net::log_line(net::LogLevel::Info, "zelta-service " + std::string(kVersion) + " listening on " +
                                           bound.address().to_string() + ":" +
                                           std::to_string(bound.port()));

    net::run_until_signal(io, threads, net::server_shutdown(server, realtime));
    net::log_line(net::LogLevel::Info, "stopped");
    return 0;
}
