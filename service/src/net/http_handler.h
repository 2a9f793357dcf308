#pragma once

// The contract between the HTTP server and the code that answers requests.
//
// A handler is a plain synchronous function:
//
//     net::HandlerResult get_user(const net::RequestContext& ctx) {
//         const auto id = ctx.param("id");
//         if (!found) return net::ApiError::not_found("User not found");
//         return net::Response::ok(user_json);          // {"success":true,"data":...}
//     }
//     router.add(http::verb::get, "/api/auth/users/{id}", get_user);
//
// Handlers run on the server's worker pool, never on a network thread, so they
// may block on the database or on password hashing. Several may run at once:
// whatever they share must be thread-safe. An exception escaping a handler is
// logged and answered with 500; expected failures are returned as ApiError.

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace zelta::net {

namespace http = boost::beast::http;

// Request bodies above this are refused with 413 before the handler runs,
// unless the route raises its own limit (RouteOptions::max_body_bytes).
inline constexpr std::size_t kMaxJsonBodyBytes = 1024 * 1024;
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

// A failure answered as {"success":false,"error":...,"message":...}.
// `error` is the short text clients match on ("Invalid token"); `message`
// the sentence shown to people, equal to `error` when not given.
struct ApiError {
    http::status status = http::status::bad_request;
    std::string error;
    std::string message;
    std::optional<std::chrono::seconds> retry_after;  // sent as Retry-After

    // The answer for a failure reported by the storage or account code: its
    // code picks the status, its message is both `error` and `message`.
    static ApiError from(const Error& error);
    static ApiError with_status(http::status status, std::string error, std::string message = {});

    static ApiError bad_request(std::string error, std::string message = {});
    static ApiError unauthorized(std::string error, std::string message = {});
    static ApiError forbidden(std::string error, std::string message = {});
    static ApiError not_found(std::string error, std::string message = {});
    static ApiError conflict(std::string error, std::string message = {});
    static ApiError payload_too_large(std::string error, std::string message = {});
    static ApiError too_many_requests(std::string error, std::string message = {});
    static ApiError internal(std::string error = "Internal server error", std::string message = {});
};

// A complete answer. Build it with the factories; add headers (Set-Cookie may
// repeat) with add_header().
struct Response {
    http::status status = http::status::ok;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // {"success":true,"data":data}
    static Response ok(boost::json::value data = nullptr, http::status status = http::status::ok);
    // {"success":true,"data":data, ...extra}: members the envelope carries beside `data`
    // (a history page's "pagination"). `extra` must not name "success" or "data".
    static Response ok_with(boost::json::value data, boost::json::object extra);
    // {"success":true,"data":data} with 201
    static Response created(boost::json::value data);
    // The value itself, without the envelope (health documents, manifests).
    static Response json(const boost::json::value& document,
                         http::status status = http::status::ok);
    // {"success":false,"error":...,"message":...} with the error's status.
    static Response from_error(const ApiError& error);
    static Response text(std::string body, std::string content_type,
                         http::status status = http::status::ok);

    Response& add_header(std::string name, std::string value) &;
    Response&& add_header(std::string name, std::string value) &&;
};

// What a handler returns: a response, or an error the server turns into the
// error envelope.
class HandlerResult {
public:
    HandlerResult(Response response) : state_(std::move(response)) {}
    HandlerResult(ApiError error) : state_(std::move(error)) {}
    HandlerResult(const Error& error) : state_(ApiError::from(error)) {}
    // The outcome of work that reports failures as a Result.
    HandlerResult(Result<Response> result)
        : state_(result ? std::variant<Response, ApiError>(std::move(result).value())
                        : std::variant<Response, ApiError>(ApiError::from(result.error()))) {}

    bool ok() const { return std::holds_alternative<Response>(state_); }
    const ApiError* error() const { return std::get_if<ApiError>(&state_); }
    // The response to send: the value itself or the error envelope.
    Response into_response() &&;

private:
    std::variant<Response, ApiError> state_;
};

// Everything a handler may read about its request. Valid for the duration of
// the handler call only.
struct RequestContext {
    http::verb method = http::verb::get;
    std::string path;  // percent-decoded, without the query
    // Values of the pattern's {name} segments, percent-decoded.
    std::vector<std::pair<std::string, std::string>> path_params;
    // Query parameters in order, percent-decoded ("+" is a space).
    std::vector<std::pair<std::string, std::string>> query;
    // Header names lower-cased.
    std::vector<std::pair<std::string, std::string>> headers;
    // The parsed JSON body; null when the request had no body. A body that is
    // not valid JSON is refused with 400 before the handler runs (unless the
    // route takes raw bodies, see RouteOptions::parse_json).
    boost::json::value body;
    std::string raw_body;
    std::string client_address;  // remote IP, no port

    // The value of {name}; empty when the pattern has no such segment.
    std::string_view param(std::string_view name) const;
    std::optional<std::string_view> query_param(std::string_view name) const;
    // Case-insensitive header lookup.
    std::optional<std::string_view> header(std::string_view name) const;
    // The token of "Authorization: Bearer <token>", when present.
    std::optional<std::string_view> bearer_token() const;
    // One cookie from the Cookie header.
    std::optional<std::string_view> cookie(std::string_view name) const;
};

using Handler = std::function<HandlerResult(const RequestContext&)>;

struct RouteOptions {
    std::size_t max_body_bytes = kMaxJsonBodyBytes;
    // When false the body is left in raw_body only (uploads, non-JSON forms).
    bool parse_json = true;
};

}  // namespace zelta::net
