/*
 * Builds the JSON envelopes that handlers answer with and reads request data for them. ApiError
 * factories fix a status and default the message to the error text; from maps a storage Error
 * through http_status and carries its retry delay. Response factories serialize the
 * {"success":...} documents, and from_error adds Retry-After when one is set.
 * HandlerResult::into_response turns either side of its variant into a Response. RequestContext
 * lookups scan their vectors linearly and return views into the context's own strings, so results
 * live only as long as the context.
 */
#include "net/http_handler.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "net/text.h"

namespace zelta::net {

ApiError ApiError::with_status(http::status status, std::string error, std::string message) {
    // An empty message falls back to the error text, so ApiError::unauthorized("Token expired")
    // sends "Token expired" as both.
    if (message.empty()) {
        message = error;
    }
    return ApiError{status, std::move(error), std::move(message), std::nullopt};
}

ApiError ApiError::from(const Error& error) {
    // http_status turns the error code into a number that is cast to a beast status; the tests
    // expect Conflict to give 409 and Unavailable 503. Error::detail is never copied into the
    // answer.
    auto result =
        with_status(static_cast<http::status>(http_status(error.code)), error.message, {});
    result.retry_after = error.retryAfter;
    return result;
}

ApiError ApiError::bad_request(std::string error, std::string message) {
    return with_status(http::status::bad_request, std::move(error), std::move(message));
}
ApiError ApiError::unauthorized(std::string error, std::string message) {
    return with_status(http::status::unauthorized, std::move(error), std::move(message));
}
ApiError ApiError::forbidden(std::string error, std::string message) {
    return with_status(http::status::forbidden, std::move(error), std::move(message));
}
ApiError ApiError::not_found(std::string error, std::string message) {
    return with_status(http::status::not_found, std::move(error), std::move(message));
}
ApiError ApiError::conflict(std::string error, std::string message) {
    return with_status(http::status::conflict, std::move(error), std::move(message));
}
ApiError ApiError::payload_too_large(std::string error, std::string message) {
    return with_status(http::status::payload_too_large, std::move(error), std::move(message));
}
ApiError ApiError::too_many_requests(std::string error, std::string message) {
    return with_status(http::status::too_many_requests, std::move(error), std::move(message));
}
ApiError ApiError::internal(std::string error, std::string message) {
    return with_status(http::status::internal_server_error, std::move(error), std::move(message));
}

Response Response::ok(boost::json::value data, http::status status) {
    return json(boost::json::object{{"success", true}, {"data", std::move(data)}}, status);
}

Response Response::ok_with(boost::json::value data, boost::json::object extra) {
    boost::json::object envelope{{"success", true}, {"data", std::move(data)}};
    // Keys "success" and "data" in `extra` are skipped, so the envelope cannot be overridden;
    // other keys are added beside data.
    for (auto& [key, value] : extra) {
        if (key != "success" && key != "data") {
            envelope[key] = std::move(value);
        }
    }
    return json(envelope);
}

Response Response::created(boost::json::value data) {
    return ok(std::move(data), http::status::created);
}

Response Response::json(const boost::json::value& document, http::status status) {
    Response response;
    response.status = status;
    response.body = boost::json::serialize(document);
    return response;
}

Response Response::from_error(const ApiError& error) {
    auto response = json(
        boost::json::object{
            {"success", false},
            {"error", error.error},
            {"message", error.message.empty() ? error.error : error.message},
        },
        error.status);
    if (error.retry_after) {
        // retry_after is written in whole seconds: 30s gives "Retry-After: 30".
        response.add_header("Retry-After", std::to_string(error.retry_after->count()));
    }
    return response;
}

Response Response::text(std::string body, std::string content_type, http::status status) {
    Response response;
    response.status = status;
    response.content_type = std::move(content_type);
    response.body = std::move(body);
    return response;
}

Response& Response::add_header(std::string name, std::string value) & {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// The rvalue overload lets a temporary be chained, as in Response::ok(x).add_header(...), and
// moved straight into a return value.
Response&& Response::add_header(std::string name, std::string value) && {
    headers.emplace_back(std::move(name), std::move(value));
    return std::move(*this);
}

Response HandlerResult::into_response() && {
    // Consumes the result: the Response is moved out of state_, leaving it moved-from.
    if (auto* error = std::get_if<ApiError>(&state_)) {
        return Response::from_error(*error);
    }
    return std::get<Response>(std::move(state_));
}

std::string_view RequestContext::param(std::string_view name) const {
    // Returns the first match; a missing segment and an empty value both give an empty view.
    for (const auto& [key, value] : path_params) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

std::optional<std::string_view> RequestContext::query_param(std::string_view name) const {
    // For a repeated key the first occurrence wins.
    for (const auto& [key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> RequestContext::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Stored names are lower-case, but iequals lets callers pass any case, such as "COOKIE".
        if (iequals(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> RequestContext::bearer_token() const {
    const auto authorization = header("authorization");
    if (!authorization) {
        return std::nullopt;
    }
    constexpr std::string_view kScheme = "bearer ";
    // kScheme includes the space, so the header must be longer than "bearer " and the prefix is
    // matched without case. "Bearer " and "Bearerabc" both fail.
    if (authorization->size() <= kScheme.size() ||
        !iequals(authorization->substr(0, kScheme.size()), kScheme)) {
        return std::nullopt;
    }
    // Trimming drops extra spaces around the token: "bearer   abc  " gives "abc", and an all-space
    // token counts as absent.
    const auto token = trim(authorization->substr(kScheme.size()));
    if (token.empty()) {
        return std::nullopt;
    }
    return token;
}

std::optional<std::string_view> RequestContext::cookie(std::string_view name) const {
    const auto cookies = header("cookie");
    if (!cookies) {
        return std::nullopt;
    }
    // Each ';'-separated part splits at its first '=', so values may contain '='
    // ("refreshToken=r1=x" gives "r1=x"). Names are compared whole and with case, the first match
    // wins, and parts without '=' are skipped.
    for (const auto part : split(*cookies, ';')) {
        const auto pair = trim(part);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) {
            return trim(pair.substr(eq + 1));
        }
    }
    return std::nullopt;
}

}  // namespace zelta::net
