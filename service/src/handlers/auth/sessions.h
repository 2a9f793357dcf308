#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"
#include "handlers/auth/auth_context.h"
#include "handlers/auth/auth_types.h"

// Sessions: issuing, checking and rotating tokens.
//
// A session is one sign-in. It owns short-lived access tokens and a chain of refresh tokens, each
// random and stored only as its hash. Refreshing exchanges the current refresh token for a new
// pair; presenting a refresh token that was already exchanged means a copy is in someone else's
// hands, so the whole session is revoked, and every token of it stops working.
namespace zelta::auth {

// Starts a session for the user and issues its first token pair. Must run inside a transaction
// of ctx.store (the caller commits).
[[nodiscard]] Result<TokenPair> start_session(AuthContext& ctx, std::string_view userId,
                                              TimePoint now);

// Checks an "Authorization" header value. 401 with "Unauthorized" when there is none, "Invalid
// token" when it is not a known bearer token, "Session revoked" when its session was revoked and
// "Token expired" when its time is up. The texts make the client refresh and retry.
[[nodiscard]] Result<Principal> authenticate(AuthContext& ctx,
                                             std::optional<std::string_view> authorization);
// The same check for a bare access token (the realtime handshake's auth.token).
[[nodiscard]] Result<Principal> authenticate_token(AuthContext& ctx, std::string_view token);

// 403 "Forbidden" unless the caller has the role.
[[nodiscard]] Result<void> require_role(const Principal& caller, std::string_view role);

// POST /auth/native-session: a new session for a native runtime that holds an access token but
// no refresh token.
[[nodiscard]] Result<TokenPair> create_native_session(AuthContext& ctx, const Principal& caller);

// POST /auth/refresh: exchanges a refresh token for a new access token and refresh token. A
// reused one revokes its session, announced through ctx.events.session_revoked once committed.
[[nodiscard]] Result<TokenPair> refresh_session(AuthContext& ctx, const RefreshRequest& request);

// Deletes tokens and sessions whose time is long past; run now and then.
[[nodiscard]] Result<void> purge_expired_sessions(AuthContext& ctx);

}  // namespace zelta::auth
