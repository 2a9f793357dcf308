#include "handlers/e2ee/e2ee_routes.h"

#include <boost/json/object.hpp>
#include <string>
#include <utility>

#include "handlers/e2ee/devices.h"
#include "handlers/e2ee/e2ee_json.h"
#include "handlers/e2ee/e2ee_wire.h"

namespace zelta::e2ee {

namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using net::HandlerResult;
using net::RequestContext;
using net::Response;

constexpr std::string_view kAuthorization = "Authorization";

// A route whose work needs the signed-in caller: `work(ChatContext&, const Principal&,
// const RequestContext&)` answers a Result<Response>.
template <typename Work>
void add_route(net::Router& router, chats::ChatServices& services, http::verb method,
               std::string_view pattern, Work work) {
    router.add(method, pattern, [&services, work](const RequestContext& request) {
        return HandlerResult(services.as_caller(
            request.header(kAuthorization),
            [&](chats::ChatContext& ctx, const auth::Principal& caller) -> Result<Response> {
                return work(ctx, caller, request);
            }));
    });
}

}  // namespace

void add_e2ee_routes(net::Router& router, chats::ChatServices& services) {
    add_route(router, services, http::verb::post, "/api/e2ee/devices/register",
              [](chats::ChatContext& ctx, const auth::Principal& caller,
                 const RequestContext& request) -> Result<Response> {
                  ZELTA_TRY_ASSIGN(auto parsed, parse_register_device(request.body));
                  const auto deviceId = parsed.deviceId;
                  ZELTA_TRY(register_device(ctx, caller, std::move(parsed)));
                  return Response::ok(json::object{{wire::kDeviceId, deviceId}});
              });
    add_route(router, services, http::verb::get, "/api/e2ee/prekeys/{userId}",
              [](chats::ChatContext& ctx, const auth::Principal& caller,
                 const RequestContext& request) -> Result<Response> {
                  ZELTA_TRY_ASSIGN(const auto bundles,
                                   key_bundles(ctx, caller, request.param("userId")));
                  return Response::ok(bundles_json(bundles));
              });
    add_route(router, services, http::verb::post, "/api/e2ee/prekeys/consume",
              [](chats::ChatContext& ctx, const auth::Principal& caller,
                 const RequestContext& request) -> Result<Response> {
                  ZELTA_TRY_ASSIGN(const auto parsed, parse_consume_prekey(request.body));
                  ZELTA_TRY(consume_prekey(ctx, caller, parsed));
                  return Response::ok(json::object{{wire::kConsumed, true}});
              });
    add_route(
        router, services, http::verb::post, "/api/e2ee/chats/{chatId}/enable",
        [](chats::ChatContext& ctx, const auth::Principal& caller,
           const RequestContext& request) -> Result<Response> {
            const auto chatId = request.param("chatId");
            ZELTA_TRY(enable_chat_encryption(ctx, caller, chatId));
            return Response::ok(json::object{{wire::kChatId, chatId}, {wire::kE2eeEnabled, true}});
        });
}

}  // namespace zelta::e2ee
