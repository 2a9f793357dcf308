// Route lookup for any method and request path. A route found must be one that takes
// the method, with one non-empty value per "{name}" segment; and spelling the same
// path with every byte percent-encoded must find the same route and values, since
// segments are compared only after decoding.
//
// Input: the first byte picks the method, the rest is the path as sent.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/router.h"

namespace {

using zelta::fuzz::percent_encoded;
using zelta::fuzz::require;
using zelta::net::Router;
namespace http = zelta::net::http;

constexpr std::array kMethods = {http::verb::get,    http::verb::head,  http::verb::post,
                                 http::verb::put,    http::verb::patch, http::verb::delete_,
                                 http::verb::options};

// The shapes the service's own table has: literals beside parameters at the same
// position, several methods on one path, a parameter in the middle.
constexpr std::array<std::pair<http::verb, std::string_view>, 14> kRoutes = {{
    {http::verb::get, "/health"},
    {http::verb::get, "/api/auth/me"},
    {http::verb::patch, "/api/auth/me"},
    {http::verb::delete_, "/api/auth/me"},
    {http::verb::get, "/api/auth/users/search"},
    {http::verb::get, "/api/auth/users/{id}"},
    {http::verb::get, "/api/chats/{id}"},
    {http::verb::get, "/api/chats/{id}/messages"},
    {http::verb::post, "/api/chats/{id}/messages"},
    {http::verb::delete_, "/api/chats/{chatId}/members/{userId}"},
    {http::verb::post, "/api/messages/{id}/reactions"},
    {http::verb::get, "/uploads/images/{name}"},
    {http::verb::post, "/api/uploads/image"},
    {http::verb::get, "/{page}"},
}};

const Router& router() {
    static const Router table = [] {
        Router built;
        for (const auto& [method, pattern] : kRoutes) {
            built.add(method, pattern, [](const zelta::net::RequestContext&) {
                return zelta::net::HandlerResult(zelta::net::Response::ok());
            });
        }
        return built;
    }();
    return table;
}

bool is_parameter(std::string_view segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// The path of `match` written back with every byte of every segment escaped.
std::string encoded_path(const Router::Match& match) {
    std::string path;
    std::size_t param = 0;
    for (const auto& segment : match.route->segments) {
        path += '/';
        path +=
            percent_encoded(is_parameter(segment) ? std::string_view(match.params[param++].second)
                                                  : std::string_view(segment));
    }
    return path;
}

void check_found(http::verb method, const Router::Match& match) {
    const auto& route = *match.route;
    require(
        route.method == method || (method == http::verb::head && route.method == http::verb::get),
        "the route found takes the method");
    const auto parameters =
        std::count_if(route.segments.begin(), route.segments.end(),
                      [](const auto& segment) { return is_parameter(segment); });
    require(match.params.size() == static_cast<std::size_t>(parameters),
            "one value per parameter segment");
    for (const auto& [name, value] : match.params) {
        require(!value.empty(), "parameter values are never empty");
    }
    const auto again = router().match(method, encoded_path(match));
    require(again.kind == Router::Match::Kind::Found && again.route == match.route &&
                again.params == match.params,
            "the fully escaped path finds the same route and values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelta::fuzz::Input input(data, size);
    const auto method = kMethods[input.byte() % kMethods.size()];
    const auto match = router().match(method, input.rest());
    switch (match.kind) {
        case Router::Match::Kind::Found:
            check_found(method, match);
            break;
        case Router::Match::Kind::MethodNotAllowed:
            require(!match.allowed.empty(), "a refused method names the methods allowed");
            require(std::find(match.allowed.begin(), match.allowed.end(), method) ==
                        match.allowed.end(),
                    "a refused method is not among those allowed");
            break;
        case Router::Match::Kind::NotFound:
            break;
    }
    return 0;
}
