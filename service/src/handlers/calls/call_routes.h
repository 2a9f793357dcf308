#pragma once

#include "handlers/chats/chat_context.h"
#include "net/router.h"

namespace zelta::calls {

// Registers the call session routes under "/api/calls/". Each needs a signed-in caller.
// `services` must outlive the router.
void add_call_routes(net::Router& router, chats::ChatServices& services);

}  // namespace zelta::calls
