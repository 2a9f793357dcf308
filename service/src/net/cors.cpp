/*
 * Decides which browser origins get credentialed CORS headers, and builds preflight answers.
 * allows matches an origin against the list ignoring case, or accepts any non-empty origin under
 * allow_any. apply always sets Vary: Origin and adds the allow-origin and allow-credentials
 * headers only for allowed origins. preflight reuses both and returns 204 with methods, headers
 * and max-age, or 403.
 */
#include "net/cors.h"

#include <algorithm>

#include "net/text.h"

namespace zelta::net {

namespace {

constexpr std::string_view kAllowedMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
constexpr std::string_view kDefaultAllowedHeaders =
    "Content-Type, Authorization, X-Zelta-Auth-Mode, X-Requested-With";
// Sent as Access-Control-Max-Age, letting the browser reuse a preflight answer for that many
// seconds.
constexpr std::string_view kPreflightMaxAgeSeconds = "600";

}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> origins) : origins_(std::move(origins)) {}

// Starts from an empty list; any_ makes allows accept every non-empty origin, and apply then
// echoes that origin back.
CorsPolicy CorsPolicy::allow_any() {
    CorsPolicy policy({});
    policy.any_ = true;
    return policy;
}

bool CorsPolicy::allows(std::string_view origin) const {
    // An empty origin is refused even under allow_any. preflight passes an empty view when the
    // request has no Origin header, so such a preflight gets 403.
    if (origin.empty()) {
        return false;
    }
    return any_ || std::any_of(origins_.begin(), origins_.end(), [&](const std::string& allowed) {
               return iequals(allowed, origin);
           });
}

void CorsPolicy::apply(std::optional<std::string_view> origin,
                       http::response<http::string_body>& response) const {
    // Caches must not hand one origin's answer to another.
    response.set(http::field::vary, "Origin");
    // Only Vary is set for a missing or refused origin, so the browser blocks the response.
    if (!origin || !allows(*origin)) {
        return;
    }
    response.set(http::field::access_control_allow_origin, *origin);
    response.set(http::field::access_control_allow_credentials, "true");
}

http::response<http::string_body> CorsPolicy::preflight(
    const http::request<http::string_body>& request) const {
    http::response<http::string_body> response{http::status::no_content, request.version()};
    const auto origin = request[http::field::origin];
    if (!allows(origin)) {
        response.result(http::status::forbidden);
        // apply is skipped on refusal, so Vary has to be set here directly.
        response.set(http::field::vary, "Origin");
        return response;
    }
    apply(origin, response);
    response.set(http::field::access_control_allow_methods, kAllowedMethods);
    // Echo what the browser asks for: the API reads only the headers it knows.
    const std::string_view requested = request[http::field::access_control_request_headers];
    // When the browser names no headers, the fixed default list is sent instead.
    response.set(http::field::access_control_allow_headers,
                 requested.empty() ? kDefaultAllowedHeaders : requested);
    response.set(http::field::access_control_max_age, kPreflightMaxAgeSeconds);
    return response;
}

std::vector<std::string> default_service_origins(std::vector<std::string> extra) {
    std::vector<std::string> origins = {"zelta://app", "http://127.0.0.1:8787",
                                        "http://localhost:8787"};
    for (auto& origin : extra) {
        origins.push_back(std::move(origin));
    }
    return origins;
}

}  // namespace zelta::net
