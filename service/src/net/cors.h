#pragma once

// Cross-origin rules: which origins may call the service with credentials.
// The desktop host's pages come from "zelta://app"; the web runtime from the
// service's own origin. Requests from other origins get no CORS headers, so
// the browser blocks them; non-browser clients (no Origin) are unaffected.

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::net {

namespace http = boost::beast::http;

class CorsPolicy {
public:
    // Exactly these origins ("scheme://host[:port]"), compared without case.
    explicit CorsPolicy(std::vector<std::string> origins);
    // Any origin, reflected (development tools such as the echo program).
    static CorsPolicy allow_any();

    bool allows(std::string_view origin) const;

    // Adds the response headers for a request carrying `origin`.
    void apply(std::optional<std::string_view> origin,
               http::response<http::string_body>& response) const;

    // The answer to an OPTIONS preflight: 204 with the allowed methods and
    // headers when the origin is allowed, 403 otherwise.
    http::response<http::string_body> preflight(
        const http::request<http::string_body>& request) const;

private:
    std::vector<std::string> origins_;
    bool any_ = false;
};

// The origins the service itself accepts: the desktop host, the local web
// origins, plus any given on the command line.
std::vector<std::string> default_service_origins(std::vector<std::string> extra);

}  // namespace zelta::net
