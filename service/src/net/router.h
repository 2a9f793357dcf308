#pragma once

// Maps (method, path) to handlers. Patterns are absolute paths whose segments
// are literals or "{name}" parameters, for example "/api/auth/users/{id}".
// A literal segment wins over a parameter at the same position, so
// "/api/auth/users/search" and "/api/auth/users/{id}" can live side by side.
//
// Routes are added during start-up, before the server runs; lookups are
// read-only afterwards and safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_handler.h"

namespace zelta::net {

class Router {
public:
    struct Route {
        http::verb method;
        std::string pattern;
        std::vector<std::string> segments;
        Handler handler;
        RouteOptions options;
    };

    // The outcome of a lookup: the route and its parameters, or why none fits.
    struct Match {
        enum class Kind { Found, NotFound, MethodNotAllowed };
        Kind kind = Kind::NotFound;
        const Route* route = nullptr;
        std::vector<std::pair<std::string, std::string>> params;
        std::vector<http::verb> allowed;  // for MethodNotAllowed: the methods the path has
    };

    // Registers a route. Adding the same method and pattern twice is a
    // programming error (asserted).
    void add(http::verb method, std::string_view pattern, Handler handler,
             RouteOptions options = {});

    // `path` is the request path as sent (percent-encoded, without the query);
    // each segment is decoded before it is compared or captured. HEAD falls
    // back to a GET route.
    Match match(http::verb method, std::string_view path) const;

private:
    std::vector<Route> routes_;
};

}  // namespace zelta::net
