/*
 * Checks the request helpers, the response envelopes and the CORS policy directly on in-memory
 * objects, with no server involved. Table-driven tests build each input and convert it the way the
 * server would, through into_response, apply or preflight. They then compare status, headers and
 * parsed body.
 */
#include "net/http_handler.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "net/cors.h"

namespace zelta::net {
namespace {

// Only headers are filled; every other field keeps its default, which is all the header-based
// lookups read.
RequestContext with_headers(std::vector<std::pair<std::string, std::string>> headers) {
    RequestContext ctx;
    ctx.headers = std::move(headers);
    return ctx;
}

TEST(RequestContext, BearerToken) {
    // "Bearer " has exactly the scheme's length and is refused by the size check, and "Bearer" is
    // shorter still. "Bearerabc" fails the prefix match because its seventh character is not a
    // space.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Bearer abc.def", "abc.def"},
        {"bearer   abc  ", "abc"},
        {"BEARER x", "x"},
        {"Bearer ", std::nullopt},
        {"Bearer", std::nullopt},
        {"Basic dXNlcjpwYXNz", std::nullopt},
        {"Bearerabc", std::nullopt},
    };
    for (const auto& [header, expected] : cases) {
        const auto ctx = with_headers({{"authorization", header}});
        EXPECT_EQ(ctx.bearer_token(), expected) << header;
    }
    // With no Authorization header at all the token is absent rather than empty.
    EXPECT_EQ(with_headers({}).bearer_token(), std::nullopt);
}

TEST(RequestContext, CookieByName) {
    // The trailing space in "r1=x " is trimmed, and "refresh" must not match "refreshToken"
    // because names are compared whole.
    const auto ctx = with_headers({{"cookie", "theme=dark; refreshToken=r1=x ;  a=b"}});
    EXPECT_EQ(ctx.cookie("refreshToken"), "r1=x");
    EXPECT_EQ(ctx.cookie("a"), "b");
    EXPECT_EQ(ctx.cookie("theme"), "dark");
    EXPECT_EQ(ctx.cookie("refresh"), std::nullopt);
    // Headers are stored lower-case, so this checks that the lookup ignores case.
    EXPECT_EQ(ctx.header("COOKIE").has_value(), true);
}

TEST(Envelope, ErrorsCarryStatusErrorAndMessage) {
    // Each case converts implicitly to HandlerResult from an ApiError, an Error or a Response,
    // covering every constructor but the Result one.
    struct Case {
        HandlerResult result;
        unsigned status;
        std::string body;
    };
    // The Conflict case shows that Error::detail stays out of the body. Bodies are compared as
    // parsed JSON, so member order does not matter.
    const std::vector<Case> cases = {
        {ApiError::unauthorized("Token expired"), 401,
         R"({"success":false,"error":"Token expired","message":"Token expired"})"},
        {ApiError::bad_request("Invalid email", "Enter a valid e-mail address"), 400,
         R"({"success":false,"error":"Invalid email","message":"Enter a valid e-mail address"})"},
        {Error{.code = ErrorCode::Conflict,
               .message = "Email already registered",
               .detail = "UNIQUE constraint failed"},
         409,
         R"({"success":false,"error":"Email already registered","message":"Email already registered"})"},
        {Error{.code = ErrorCode::Unavailable, .message = "Try again"}, 503,
         R"({"success":false,"error":"Try again","message":"Try again"})"},
        {Response::ok(boost::json::parse(R"({"id":"u1"})")), 200,
         R"({"success":true,"data":{"id":"u1"}})"},
        {Response::created(nullptr), 201, R"({"success":true,"data":null})"},
        // Members beside `data` (a history page's pagination); they cannot replace the envelope.
        {Response::ok_with(
             boost::json::array{1, 2},
             boost::json::object{
                 {"pagination", {{"mode", "delta"}}}, {"success", false}, {"data", "forged"}}),
         200, R"({"success":true,"data":[1,2],"pagination":{"mode":"delta"}})"},
    };
    // The binding copies each Case, so moving result out leaves the const table untouched.
    for (auto [result, status, body] : cases) {
        const auto response = std::move(result).into_response();
        EXPECT_EQ(static_cast<unsigned>(response.status), status) << body;
        EXPECT_EQ(boost::json::parse(response.body), boost::json::parse(body));
        EXPECT_EQ(response.content_type, "application/json");
    }
}

TEST(Envelope, ThrottlingSaysWhenToRetry) {
    // A throttling Error's retryAfter of 30 seconds must become exactly one header, Retry-After:
    // 30.
    const HandlerResult result = Error{.code = ErrorCode::TooManyRequests,
                                       .message = "Too many attempts",
                                       .retryAfter = std::chrono::seconds(30)};
    // into_response needs an rvalue, so the const result is copied into a temporary first.
    auto response = HandlerResult(result).into_response();
    EXPECT_EQ(response.status, http::status::too_many_requests);
    ASSERT_EQ(response.headers.size(), 1u);
    EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{"Retry-After", "30"}));
}

TEST(Cors, CredentialedOriginsOnly) {
    const CorsPolicy policy(default_service_origins({"https://web.example"}));
    // Reads the two headers apply sets. An absent header reads as an empty string, so ("", "")
    // means the origin was refused.
    const auto headers_for = [&](std::optional<std::string_view> origin) {
        http::response<http::string_body> response;
        policy.apply(origin, response);
        return std::pair{std::string(response[http::field::access_control_allow_origin]),
                         std::string(response[http::field::access_control_allow_credentials])};
    };
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(headers_for("zelta://app"), (Pair{"zelta://app", "true"}));
    EXPECT_EQ(headers_for("http://127.0.0.1:8787"), (Pair{"http://127.0.0.1:8787", "true"}));
    EXPECT_EQ(headers_for("http://localhost:8787"), (Pair{"http://localhost:8787", "true"}));
    EXPECT_EQ(headers_for("https://web.example"), (Pair{"https://web.example", "true"}));
    EXPECT_EQ(headers_for("https://evil.example"), (Pair{"", ""}));
    // The same host with another port is a different origin and is refused.
    EXPECT_EQ(headers_for("http://127.0.0.1:8788"), (Pair{"", ""}));
    // The literal origin "null" is not in the list, so it gets no headers.
    EXPECT_EQ(headers_for("null"), (Pair{"", ""}));
    EXPECT_EQ(headers_for(std::nullopt), (Pair{"", ""}));
    EXPECT_EQ(headers_for("https://anything.example").first, "");
    // allow_any accepts an origin that the listed policy refused just above.
    EXPECT_TRUE(CorsPolicy::allow_any().allows("https://anything.example"));
}

TEST(Cors, PreflightAnswersAllowedOriginsAndRefusesOthers) {
    const CorsPolicy policy(default_service_origins({}));
    // One request is reused; set replaces the Origin header between the two checks.
    http::request<http::string_body> request{http::verb::options, "/api/auth/login", 11};
    request.set(http::field::access_control_request_method, "POST");
    request.set(http::field::access_control_request_headers, "content-type,x-zelta-auth-mode");

    request.set(http::field::origin, "zelta://app");
    auto allowed = policy.preflight(request);
    EXPECT_EQ(allowed.result(), http::status::no_content);
    EXPECT_EQ(allowed[http::field::access_control_allow_origin], "zelta://app");
    EXPECT_EQ(allowed[http::field::access_control_allow_credentials], "true");
    EXPECT_NE(allowed[http::field::access_control_allow_methods].find("POST"), std::string::npos);
    // Requested headers are echoed verbatim rather than replaced by the default list.
    EXPECT_EQ(allowed[http::field::access_control_allow_headers], "content-type,x-zelta-auth-mode");

    request.set(http::field::origin, "https://evil.example");
    const auto refused = policy.preflight(request);
    EXPECT_EQ(refused.result(), http::status::forbidden);
    // A refused preflight carries no Access-Control-Allow-Origin header at all.
    EXPECT_EQ(refused.count(http::field::access_control_allow_origin), 0u);
}

}  // namespace
}  // namespace zelta::net
