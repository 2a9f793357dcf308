#pragma once

#include "common/result.h"
#include "handlers/auth/auth_context.h"
#include "handlers/auth/auth_types.h"

// Accounts: registration, sign-in, the caller's own record and its deletion, mobile security.
// Handlers that take a Principal expect it from authenticate().
namespace zelta::auth {

// POST /auth/register: creates the account and signs it in. 400 for a broken rule, 409 when the
// e-mail address or user name is taken.
[[nodiscard]] Result<SessionReply> register_account(AuthContext& ctx, RegisterRequest request);

// POST /auth/login, by e-mail address or user name. 401 "Incorrect email, username or password"
// on a mismatch, 429 while the account or the client address is throttled.
[[nodiscard]] Result<SessionReply> login(AuthContext& ctx, const LoginRequest& request);

// GET /auth/me.
[[nodiscard]] Result<UserReply> get_me(AuthContext& ctx, const Principal& caller);
// PATCH /auth/me: changes the profile fields sent.
[[nodiscard]] Result<UserReply> update_me(AuthContext& ctx, const Principal& caller,
                                          ProfileUpdateRequest request);
// DELETE /auth/me: removes the account with its sessions, then announces it through
// ctx.events.account_deleted; 409 while the wallet holds funds.
[[nodiscard]] Result<DeleteAccountReply> delete_me(AuthContext& ctx, const Principal& caller);

// GET and PATCH /auth/mobile-security.
[[nodiscard]] Result<MobileSecurityReply> get_mobile_security(AuthContext& ctx,
                                                              const Principal& caller);
[[nodiscard]] Result<MobileSecurityReply> update_mobile_security(
    AuthContext& ctx, const Principal& caller, const MobileSecurityUpdate& request);

}  // namespace zelta::auth
