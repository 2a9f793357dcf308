#pragma once

#include "handlers/chats/chat_context.h"
#include "net/router.h"

namespace zelta::e2ee {

// Registers the device, key bundle, prekey and chat switch-on routes under "/api/e2ee/". Each
// needs a signed-in caller. `services` must outlive the router.
void add_e2ee_routes(net::Router& router, chats::ChatServices& services);

}  // namespace zelta::e2ee
