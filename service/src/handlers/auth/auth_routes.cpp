/*
 * Registers the auth HTTP endpoints on a router and wires each one from request parsing to a
 * service call to a JSON reply. Every handler runs its work inside services.with_context. Routes
 * that need a signed-in user go through as_caller, which authenticates the Authorization header
 * before the route's own work runs with the resulting caller. Routes that issue tokens choose how
 * the refresh token travels from the auth-mode header, and for cookie delivery they attach a
 * Set-Cookie based on the clock's current time. Errors from parsing, authentication or the service
 * call are returned as the Result's error instead of a Response.
 */
#include "handlers/auth/auth_routes.h"

#include <utility>

#include "handlers/auth/accounts.h"
#include "handlers/auth/auth_json.h"
#include "handlers/auth/auth_wire.h"
#include "handlers/auth/directory.h"
#include "handlers/auth/sessions.h"
#include "handlers/auth/turn.h"

namespace zelta::auth {

namespace {

namespace http = boost::beast::http;
using net::HandlerResult;
using net::RequestContext;
using net::Response;

// Cookies are marked Secure when the page calling us was loaded over https.
bool secure_origin(const RequestContext& request) {
    const auto origin = request.header("origin");
    return origin && origin->starts_with("https://");
}

// An answer that hands out a token pair: the refresh token goes into the body for a native
// runtime and into an HttpOnly cookie for a browser.
Response with_tokens(const RequestContext& request, const TokenPair& tokens,
                     boost::json::value data, RefreshDelivery delivery, TimePoint now,
                     http::status status = http::status::ok) {
    // With body delivery the refresh token is already in `data`; only cookie delivery adds the
    // header.
    auto response = Response::ok(std::move(data), status);
    if (delivery == RefreshDelivery::Cookie) {
        response.add_header("Set-Cookie", refresh_cookie(tokens, now, secure_origin(request)));
    }
    return response;
}

RefreshDelivery delivery_for(const RequestContext& request) {
    // The mode is read from each request separately, so the same client can mix modes across
    // calls.
    return refresh_delivery(request.header(wire::kAuthModeHeader));
}

// Runs `work(ctx, caller)` for a request that must carry a valid access token.
template <typename Work>
HandlerResult as_caller(AuthServices& services, const RequestContext& request, Work&& work) {
    return HandlerResult(services.with_context([&](AuthContext& ctx) -> Result<Response> {
        // Authentication comes first. A missing or invalid token returns its error, and `work`
        // never runs.
        ZELTA_TRY_ASSIGN(const auto caller,
                         authenticate(ctx, request.header(wire::kAuthorizationHeader)));
        return work(ctx, caller);
    }));
}

// For replies that turn into JSON as they are.
template <typename Reply>
Result<Response> ok_json(Result<Reply> reply) {
    // The error passes through unchanged. to_json is picked by the Reply type, so any type used
    // here needs a one-argument to_json overload.
    if (!reply) {
        return reply.error();
    }
    return Response::ok(to_json(reply.value()));
}

void add_session_routes(net::Router& router, AuthServices& services) {
    router.add(http::verb::post, "/api/auth/register", [&services](const RequestContext& request) {
        return HandlerResult(services.with_context([&](AuthContext& ctx) -> Result<Response> {
            ZELTA_TRY_ASSIGN(auto parsed,
                             parse_register_request(request.body, request.client_address));
            // The parsed request is moved into the service call, and nothing reads it afterwards.
            ZELTA_TRY_ASSIGN(const auto reply, register_account(ctx, std::move(parsed)));
            const auto delivery = delivery_for(request);
            // A new account answers 201 Created instead of the default 200.
            return with_tokens(request, reply.tokens, to_json(reply, delivery), delivery,
                               services.clock.now(), http::status::created);
        }));
    });
    router.add(http::verb::post, "/api/auth/login", [&services](const RequestContext& request) {
        return HandlerResult(services.with_context([&](AuthContext& ctx) -> Result<Response> {
            ZELTA_TRY_ASSIGN(const auto parsed,
                             parse_login_request(request.body, request.client_address));
            ZELTA_TRY_ASSIGN(const auto reply, login(ctx, parsed));
            const auto delivery = delivery_for(request);
            return with_tokens(request, reply.tokens, to_json(reply, delivery), delivery,
                               services.clock.now());
        }));
    });
    router.add(http::verb::post, "/api/auth/refresh", [&services](const RequestContext& request) {
        return HandlerResult(services.with_context([&](AuthContext& ctx) -> Result<Response> {
            // The cookie token is extracted before the body is parsed. parse_refresh_request lets
            // the body's token win when both are present.
            const auto cookieHeader = request.header("cookie");
            const auto cookieToken =
                cookieHeader ? refresh_token_from_cookies(*cookieHeader) : std::nullopt;
            ZELTA_TRY_ASSIGN(const auto parsed, parse_refresh_request(request.body, cookieToken));
            ZELTA_TRY_ASSIGN(const auto tokens, refresh_session(ctx, parsed));
            const auto delivery = delivery_for(request);
            return with_tokens(request, tokens, to_json(tokens, delivery), delivery,
                               services.clock.now());
        }));
    });
    // Native runtimes keep the refresh token themselves, so it always travels in the body.
    router.add(http::verb::post, "/api/auth/native-session",
               [&services](const RequestContext& request) {
                   // A native session needs a valid access token first; it is not built from a
                   // refresh token.
                   return as_caller(
                       services, request,
                       [](AuthContext& ctx, const Principal& caller) -> Result<Response> {
                           ZELTA_TRY_ASSIGN(const auto tokens, create_native_session(ctx, caller));
                           return Response::ok(to_json(tokens, RefreshDelivery::Body));
                       });
               });
}

void add_account_routes(net::Router& router, AuthServices& services) {
    router.add(http::verb::get, "/api/auth/me", [&services](const RequestContext& request) {
        return as_caller(services, request, [](AuthContext& ctx, const Principal& caller) {
            return ok_json(get_me(ctx, caller));
        });
    });
    router.add(http::verb::patch, "/api/auth/me", [&services](const RequestContext& request) {
        return as_caller(services, request,
                         [&](AuthContext& ctx, const Principal& caller) -> Result<Response> {
                             // The body is parsed only after authentication, so a caller without a
                             // valid token gets the auth error even if the body is also bad.
                             ZELTA_TRY_ASSIGN(auto changes, parse_profile_update(request.body));
                             return ok_json(update_me(ctx, caller, std::move(changes)));
                         });
    });
    router.add(http::verb::delete_, "/api/auth/me", [&services](const RequestContext& request) {
        return as_caller(
            services, request, [&](AuthContext& ctx, const Principal& caller) -> Result<Response> {
                ZELTA_TRY_ASSIGN(const auto reply, delete_me(ctx, caller));
                // The refresh cookie is cleared on every account deletion, whichever delivery mode
                // the client used.
                return Response::ok(to_json(reply))
                    .add_header("Set-Cookie", cleared_refresh_cookie(secure_origin(request)));
            });
    });
    router.add(
        http::verb::get, "/api/auth/mobile-security", [&services](const RequestContext& request) {
            return as_caller(services, request, [](AuthContext& ctx, const Principal& caller) {
                return ok_json(get_mobile_security(ctx, caller));
            });
        });
    router.add(
        http::verb::patch, "/api/auth/mobile-security", [&services](const RequestContext& request) {
            return as_caller(services, request,
                             [&](AuthContext& ctx, const Principal& caller) -> Result<Response> {
                                 ZELTA_TRY_ASSIGN(const auto update,
                                                  parse_mobile_security_update(request.body));
                                 // The parsed flag is only used after authentication has
                                 // succeeded.
                                 return ok_json(update_mobile_security(ctx, caller, update));
                             });
        });
    router.add(
        http::verb::get, "/api/auth/turn-credentials", [&services](const RequestContext& request) {
            return as_caller(services, request, [](AuthContext& ctx, const Principal& caller) {
                return ok_json(turn_credentials(ctx, caller));
            });
        });
}

void add_directory_routes(net::Router& router, AuthServices& services) {
    router.add(http::verb::get, "/api/auth/users", [&services](const RequestContext& request) {
        return as_caller(
            services, request, [&](AuthContext& ctx, const Principal& caller) -> Result<Response> {
                ZELTA_TRY_ASSIGN(const auto query,
                                 parse_user_list_query(request.query_param(wire::kSearch),
                                                       request.query_param(wire::kLimit),
                                                       request.query_param(wire::kOffset)));
                // The three query values come from the URL; a missing parameter falls back to the
                // parser's defaults.
                return ok_json(list_users(ctx, caller, query));
            });
    });
    router.add(
        http::verb::get, "/api/auth/users/{user}", [&services](const RequestContext& request) {
            return as_caller(services, request, [&](AuthContext& ctx, const Principal& caller) {
                // The `{user}` path segment is passed to find_user as it stands, without parsing
                // it here.
                return ok_json(find_user(ctx, caller, request.param("user")));
            });
        });
}

}  // namespace

void add_auth_routes(net::Router& router, AuthServices& services) {
    // Each group adds its own routes to the same router, so path and method pairs must stay
    // distinct across the groups.
    add_session_routes(router, services);
    add_account_routes(router, services);
    add_directory_routes(router, services);
}

}  // namespace zelta::auth
