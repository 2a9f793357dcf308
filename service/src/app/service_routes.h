#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "net/router.h"

namespace zelta::app {

// The health documents and the release manifest: the routes that belong to the service as a
// whole rather than to one subsystem. The manifest is "releases.json" in the data folder.
// What the status document says of one thing the service depends on (its database, its bus).
struct DependencyState {
    std::string kind{};     // "sqlite", "postgresql", "in-process", "redis"
    std::string address{};  // where it is, never with a password
    bool reachable = true;
    std::string problem{};  // why it is not, when it is not
};

// Each probe checks its dependency afresh when the status document is asked for.
struct HealthProbes {
    std::function<DependencyState()> database;
    std::function<DependencyState()> bus;
    // How many realtime connections this instance holds now.
    std::function<std::size_t()> connections = [] { return std::size_t{0}; };
};

// "/health" answers while the process runs (the load balancer's check); "/health/status" also
// says which database and bus the service uses, how many realtime connections this instance holds,
// and answers 503 while the database or the bus cannot be reached.
void add_service_routes(net::Router& router, const std::filesystem::path& dataDir,
                        HealthProbes probes);

}  // namespace zelta::app
