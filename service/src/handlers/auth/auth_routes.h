#pragma once

#include "handlers/auth/auth_context.h"
#include "net/router.h"

namespace zelta::auth {

// Registers the account and session routes under "/api/auth/". `services` must outlive the
// router.
void add_auth_routes(net::Router& router, AuthServices& services);

}  // namespace zelta::auth
