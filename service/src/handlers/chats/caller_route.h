#pragma once

#include <string_view>

#include "handlers/chats/chat_context.h"
#include "net/router.h"

namespace zelta::chats {

// Adds a route whose work needs the signed-in caller: the bearer token of the request's
// Authorization header is resolved first (401 without a valid session), then
// `work(ChatContext&, const Principal&, const RequestContext&)` answers a Result<Response>.
template <typename Work>
void add_caller_route(net::Router& router, ChatServices& services, boost::beast::http::verb method,
                      std::string_view pattern, Work work) {
    router.add(method, pattern, [&services, work](const net::RequestContext& request) {
        return net::HandlerResult(services.as_caller(
            request.header("Authorization"),
            [&](ChatContext& ctx, const auth::Principal& caller) -> Result<net::Response> {
                return work(ctx, caller, request);
            }));
    });
}

}  // namespace zelta::chats
