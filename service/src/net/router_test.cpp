/*
 * Tests Router against a shared set of routes whose handlers answer with their own pattern. A
 * parameterised table checks which route a method and path find, the captured parameters, and the
 * methods listed for 405. A single test runs the found handler. Death tests check that bad
 * registrations abort.
 */
#include "net/router.h"

#include <gtest/gtest.h>

#include <csignal>

namespace zelta::net {
namespace {

using Kind = Router::Match::Kind;
using Params = std::vector<std::pair<std::string, std::string>>;

// Each route answers with its own pattern, so a test sees which one matched.
Router make_router() {
    Router router;
    const auto add = [&](http::verb method, const char* pattern) {
        // The pattern is captured as a const char* to a string literal, so it outlives the router.
        router.add(method, pattern, [pattern](const RequestContext&) -> HandlerResult {
            return Response::text(pattern, "text/plain");
        });
    };
    add(http::verb::get, "/health");
    add(http::verb::get, "/api/auth/users");
    add(http::verb::get, "/api/auth/users/{id}");
    add(http::verb::delete_, "/api/auth/users/{id}");
    // This is added after "{id}", so the literal route winning does not depend on registration
    // order.
    add(http::verb::get, "/api/auth/users/me");
    add(http::verb::post, "/api/chats/{chatId}/messages/{messageId}/read");
    // PATCH and GET on one path show that two methods sharing a pattern are two separate routes.
    add(http::verb::patch, "/api/auth/me");
    add(http::verb::get, "/api/auth/me");
    return router;
}

struct MatchCase {
    const char* name;
    http::verb method;
    std::string path;
    Kind kind;
    std::string pattern;  // of the route found
    Params params;
    // Only rows expecting MethodNotAllowed fill this.
    std::vector<http::verb> allowed = {};
};

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const MatchCase& row, std::ostream* out) { *out << row.name; }

class RouterMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(RouterMatch, FindsTheRouteAndItsParameters) {
    // Static: built once and reused by every row, which only reads it.
    static const Router router = make_router();
    const auto& param = GetParam();
    const auto match = router.match(param.method, param.path);
    // The kind must match before the route pointer is read, since NotFound and MethodNotAllowed
    // leave it null.
    ASSERT_EQ(match.kind, param.kind);
    if (param.kind == Kind::Found) {
        EXPECT_EQ(match.route->pattern, param.pattern);
        EXPECT_EQ(match.params, param.params);
    }
    if (param.kind == Kind::MethodNotAllowed) {
        auto allowed = match.allowed;
        // Both lists are sorted because `allowed` follows registration order.
        std::sort(allowed.begin(), allowed.end());
        auto expected = param.allowed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(allowed, expected);
    }
}

// "me" finds the literal route for GET but the parameter route for DELETE, which the literal route
// lacks. "%2F" stays inside the one parameter. POST on /api/auth/me lists GET and PATCH, PUT on a
// user lists GET and DELETE, and HEAD on /health uses the GET route.
INSTANTIATE_TEST_SUITE_P(
    Router, RouterMatch,
    testing::Values(
        MatchCase{"literal", http::verb::get, "/health", Kind::Found, "/health", {}},
        MatchCase{"parameter",
                  http::verb::get,
                  "/api/auth/users/42",
                  Kind::Found,
                  "/api/auth/users/{id}",
                  {{"id", "42"}}},
        MatchCase{"literal_beats_parameter",
                  http::verb::get,
                  "/api/auth/users/me",
                  Kind::Found,
                  "/api/auth/users/me",
                  {}},
        MatchCase{"parameter_route_takes_other_methods",
                  http::verb::delete_,
                  "/api/auth/users/me",
                  Kind::Found,
                  "/api/auth/users/{id}",
                  {{"id", "me"}}},
        MatchCase{"two_parameters",
                  http::verb::post,
                  "/api/chats/c1/messages/m9/read",
                  Kind::Found,
                  "/api/chats/{chatId}/messages/{messageId}/read",
                  {{"chatId", "c1"}, {"messageId", "m9"}}},
        MatchCase{"parameter_is_decoded",
                  http::verb::get,
                  "/api/auth/users/j%C3%B6rg%2Fx",
                  Kind::Found,
                  "/api/auth/users/{id}",
                  {{"id", "j\xc3\xb6rg/x"}}},
        MatchCase{"head_uses_get", http::verb::head, "/health", Kind::Found, "/health", {}},
        MatchCase{"same_path_two_methods",
                  http::verb::patch,
                  "/api/auth/me",
                  Kind::Found,
                  "/api/auth/me",
                  {}},
        MatchCase{"unknown_path", http::verb::get, "/api/nothing", Kind::NotFound, "", {}},
        MatchCase{"extra_segment", http::verb::get, "/api/auth/users/1/x", Kind::NotFound, "", {}},
        MatchCase{"empty_parameter", http::verb::get, "/api/auth/users/", Kind::NotFound, "", {}},
        MatchCase{"trailing_slash_is_a_different_path",
                  http::verb::get,
                  "/health/",
                  Kind::NotFound,
                  "",
                  {}},
        MatchCase{"broken_escape", http::verb::get, "/api/auth/users/%zz", Kind::NotFound, "", {}},
        MatchCase{"wrong_method",
                  http::verb::post,
                  "/api/auth/me",
                  Kind::MethodNotAllowed,
                  "",
                  {},
                  {http::verb::get, http::verb::patch}},
        MatchCase{"wrong_method_on_parameter_route",
                  http::verb::put,
                  "/api/auth/users/7",
                  Kind::MethodNotAllowed,
                  "",
                  {},
                  {http::verb::get, http::verb::delete_}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Router, HandlerOfTheMatchRuns) {
    const Router router = make_router();
    const auto match = router.match(http::verb::get, "/api/auth/users/5");
    ASSERT_EQ(match.kind, Kind::Found);
    RequestContext ctx;
    // The body is the pattern this route's handler was registered with.
    auto response = match.route->handler(ctx).into_response();
    EXPECT_EQ(response.body, "/api/auth/users/{id}");
}

struct MisuseCase {
    const char* name;
    std::vector<std::pair<http::verb, std::string>> routes;  // added in order
    const char* reason;                                      // in the abort message
};

void PrintTo(const MisuseCase& row, std::ostream* out) { *out << row.name; }

class RouterMisuse : public testing::TestWithParam<MisuseCase> {
protected:
    // The threadsafe death-test style runs the statement in a freshly started copy of the test
    // binary rather than in a fork of the current process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Registering routes wrongly is a fault of the program, caught at start-up in
// every build type rather than leaving one route unreachable.
TEST_P(RouterMisuse, AbortsAtRegistration) {
    const auto& param = GetParam();
    // Registration happens inside the lambda, so the abort occurs in the death-test child and not
    // in the test runner.
    const auto register_all = [&] {
        Router router;
        for (const auto& [method, pattern] : param.routes) {
            router.add(method, pattern,
                       [](const RequestContext&) -> HandlerResult { return Response::ok(); });
        }
    };
    // The reason is matched as a regular expression against the child's standard error, so each
    // row names part of the assertion's message.
    EXPECT_EXIT(register_all(), testing::KilledBySignal(SIGABRT), param.reason);
}

// In the first row, the POST shows the same path under another method is accepted, and only the
// third add aborts; empty and relative patterns fail the absolute-path assertion before any
// splitting.
INSTANTIATE_TEST_SUITE_P(
    Router, RouterMisuse,
    testing::Values(MisuseCase{"same_method_and_path_twice",
                               {{http::verb::get, "/health"},
                                {http::verb::post, "/health"},
                                {http::verb::get, "/health"}},
                               "registered once"},
                    MisuseCase{"same_parameter_route_twice",
                               {{http::verb::get, "/api/chats/{chatId}"},
                                {http::verb::get, "/api/chats/{chatId}"}},
                               "registered once"},
                    MisuseCase{"relative_pattern", {{http::verb::get, "health"}}, "absolute paths"},
                    MisuseCase{"empty_pattern", {{http::verb::get, ""}}, "absolute paths"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelta::net
