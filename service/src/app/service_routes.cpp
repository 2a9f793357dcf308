/*
 * Registers the routes that belong to the service as a whole: a bare liveness check, a status
 * document built from the probes, and the release manifest read from the data folder. The status
 * handler keeps the start time and the probes in its captures. Uptime counts from registration,
 * and each request calls the database and bus probes once. If either cannot be reached, the answer
 * becomes 503 with status "degraded". The manifest handler reads the file afresh on each request.
 */
#include "app/service_routes.h"

#include <boost/json/object.hpp>
#include <chrono>
#include <fstream>
#include <sstream>

namespace zelta::app {

namespace {

namespace http = boost::beast::http;
constexpr std::string_view kVersion = ZELTA_SERVICE_VERSION;

// "problem" is added only for an unreachable dependency, so a healthy one shows kind, address and
// reachable alone.
boost::json::object dependency_json(const DependencyState& state) {
    boost::json::object json{
        {"kind", state.kind}, {"address", state.address}, {"reachable", state.reachable}};
    if (!state.reachable) {
        json["problem"] = state.problem;
    }
    return json;
}

}  // namespace

void add_service_routes(net::Router& router, const std::filesystem::path& dataDir,
                        HealthProbes probes) {
    // Uses steady_clock, so uptime is unaffected by changes to the wall clock; registering 90
    // seconds before a request gives "uptime": 90.
    const auto started = std::chrono::steady_clock::now();
    router.add(http::verb::get, "/health", [](const net::RequestContext&) -> net::HandlerResult {
        return net::Response::json(boost::json::object{{"status", "ok"}});
    });
    router.add(
        http::verb::get, "/health/status",
        [started, probes = std::move(probes)](const net::RequestContext&) -> net::HandlerResult {
            const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::steady_clock::now() - started)
                                    .count();
            const auto database = probes.database();
            const auto bus = probes.bus();
            // The connection count plays no part here: an instance holding no sockets still
            // answers ok.
            const bool up = database.reachable && bus.reachable;
            auto response = net::Response::json(boost::json::object{
                {"status", up ? "ok" : "degraded"},
                {"version", kVersion},
                {"uptime", uptime},
                {"database", dependency_json(database)},
                {"bus", dependency_json(bus)},
                {"connections", probes.connections()},
            });
            if (!up) {
                response.status = http::status::service_unavailable;
            }
            return response;
        });
    router.add(
        http::verb::get, "/downloads/releases.json",
        [manifest = dataDir / "releases.json"](const net::RequestContext&) -> net::HandlerResult {
            // Opened on every request, so a manifest replaced on disk is served at once; a missing
            // or unreadable file gives 404, and no-cache makes clients ask again each time.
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

}  // namespace zelta::app
