#include "handlers/e2ee/e2ee_routes.h"

#include <boost/json/object.hpp>
#include <string>
#include <utility>

#include "handlers/chats/caller_route.h"
#include "handlers/e2ee/devices.h"
#include "handlers/e2ee/e2ee_json.h"
#include "handlers/e2ee/e2ee_wire.h"

namespace zelta::e2ee {

namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using net::RequestContext;
using net::Response;

}  // namespace

void add_e2ee_routes(net::Router& router, chats::ChatServices& services) {
    chats::add_caller_route(router, services, http::verb::post, "/api/e2ee/devices/register",
                            [](chats::ChatContext& ctx, const auth::Principal& caller,
                               const RequestContext& request) -> Result<Response> {
                                ZELTA_TRY_ASSIGN(auto parsed, parse_register_device(request.body));
                                const auto deviceId = parsed.deviceId;
                                ZELTA_TRY(register_device(ctx, caller, std::move(parsed)));
                                return Response::ok(json::object{{wire::kDeviceId, deviceId}});
                            });
    chats::add_caller_route(router, services, http::verb::get, "/api/e2ee/prekeys/{userId}",
                            [](chats::ChatContext& ctx, const auth::Principal& caller,
                               const RequestContext& request) -> Result<Response> {
                                ZELTA_TRY_ASSIGN(const auto bundles,
                                                 key_bundles(ctx, caller, request.param("userId")));
                                return Response::ok(bundles_json(bundles));
                            });
    chats::add_caller_route(router, services, http::verb::post, "/api/e2ee/prekeys/consume",
                            [](chats::ChatContext& ctx, const auth::Principal& caller,
                               const RequestContext& request) -> Result<Response> {
                                ZELTA_TRY_ASSIGN(const auto parsed,
                                                 parse_consume_prekey(request.body));
                                ZELTA_TRY(consume_prekey(ctx, caller, parsed));
                                return Response::ok(json::object{{wire::kConsumed, true}});
                            });
    chats::add_caller_route(
        router, services, http::verb::post, "/api/e2ee/chats/{chatId}/enable",
        [](chats::ChatContext& ctx, const auth::Principal& caller,
           const RequestContext& request) -> Result<Response> {
            const auto chatId = request.param("chatId");
            ZELTA_TRY(enable_chat_encryption(ctx, caller, chatId));
            return Response::ok(json::object{{wire::kChatId, chatId}, {wire::kE2eeEnabled, true}});
        });
}

}  // namespace zelta::e2ee
