#pragma once

#include <filesystem>

#include "net/router.h"

namespace zelta::app {

// The health documents and the release manifest: the routes that belong to the service as a
// whole rather than to one subsystem. The manifest is "releases.json" in the data folder.
void add_service_routes(net::Router& router, const std::filesystem::path& dataDir);

}  // namespace zelta::app
