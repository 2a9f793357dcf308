#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "handlers/auth/auth_context.h"
#include "handlers/auth/auth_types.h"

// Time-limited TURN credentials in the scheme TURN servers accept with a shared secret
// ("use-auth-secret" / "static-auth-secret"): the user name is "<expiry unix time>:<user id>" and
// the password base64(HMAC-SHA1(secret, user name)). The server checks the signature and that
// the expiry has not passed; the service keeps nothing.
namespace zelta::auth {

// The password for a TURN user name under the shared secret.
std::string turn_password(std::string_view sharedSecret, std::string_view username);

// GET /auth/turn-credentials. 404 when no secret or no TURN address is configured, so that the
// client falls back to its built-in configuration.
[[nodiscard]] Result<TurnCredentialsReply> turn_credentials(AuthContext& ctx,
                                                            const Principal& caller);

}  // namespace zelta::auth
