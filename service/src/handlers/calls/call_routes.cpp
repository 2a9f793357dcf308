/*
 * Registers the five HTTP call routes under /api/calls through add_caller_route, which gives each
 * handler a ChatContext and the signed-in caller. Each handler passes its path parameter unchanged
 * to one call rule and returns that rule's error through ZELTA_TRY_ASSIGN, or writes its result:
 * session_json for the session routes, a JSON null for no active call, and a token object for the
 * join token.
 */
#include "handlers/calls/call_routes.h"

#include <boost/json/object.hpp>
#include <string>
#include <utility>

#include "handlers/calls/call_json.h"
#include "handlers/calls/call_wire.h"
#include "handlers/calls/calls.h"
#include "handlers/chats/caller_route.h"

namespace zelta::calls {

namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using net::RequestContext;
using net::Response;

}  // namespace

void add_call_routes(net::Router& router, chats::ChatServices& services) {
    // Starts a session in the chat named by the path and answers with the new session's record.
    chats::add_caller_route(router, services, http::verb::post, "/api/calls/chats/{chatId}/session",
                            [](chats::ChatContext& ctx, const auth::Principal& caller,
                               const RequestContext& request) -> Result<Response> {
                                ZELTA_TRY_ASSIGN(const auto view,
                                                 start_call(ctx, caller, request.param("chatId")));
                                return Response::ok(session_json(view));
                            });
    chats::add_caller_route(
        router, services, http::verb::get, "/api/calls/chats/{chatId}/active",
        [](chats::ChatContext& ctx, const auth::Principal& caller,
           const RequestContext& request) -> Result<Response> {
            // A chat with no active call answers 200 with a JSON null body, not 404.
            ZELTA_TRY_ASSIGN(const auto view, active_call(ctx, caller, request.param("chatId")));
            return Response::ok(view ? json::value(session_json(*view)) : json::value(nullptr));
        });
    // Reads one session by its id; refusals such as not found come from get_call.
    chats::add_caller_route(router, services, http::verb::get, "/api/calls/{callId}",
                            [](chats::ChatContext& ctx, const auth::Principal& caller,
                               const RequestContext& request) -> Result<Response> {
                                ZELTA_TRY_ASSIGN(const auto view,
                                                 get_call(ctx, caller, request.param("callId")));
                                return Response::ok(session_json(view));
                            });
    chats::add_caller_route(router, services, http::verb::post, "/api/calls/{callId}/join-token",
                            [](chats::ChatContext& ctx, const auth::Principal& caller,
                               const RequestContext& request) -> Result<Response> {
                                // Kept in a local because it is used twice: once for issuing and
                                // once echoed beside the token.
                                const auto callId = request.param("callId");
                                ZELTA_TRY_ASSIGN(auto token, issue_join_token(ctx, caller, callId));
                                return Response::ok(json::object{{wire::kToken, std::move(token)},
                                                                 {wire::kCallId, callId}});
                            });
    // Ends the session and answers with its record as it stands afterwards.
    chats::add_caller_route(router, services, http::verb::post, "/api/calls/{callId}/end",
                            [](chats::ChatContext& ctx, const auth::Principal& caller,
                               const RequestContext& request) -> Result<Response> {
                                ZELTA_TRY_ASSIGN(const auto view,
                                                 end_call(ctx, caller, request.param("callId")));
                                return Response::ok(session_json(view));
                            });
}

}  // namespace zelta::calls
