#pragma once

#include <string_view>

#include "common/result.h"
#include "handlers/auth/auth_context.h"
#include "handlers/auth/auth_types.h"

// The user directory: finding other users.
namespace zelta::auth {

// GET /auth/users: users other than the caller whose user name or display name contains the
// search text (any case), or whose e-mail address is exactly it; all users for an empty search.
// Ordered by user name, paged by limit and offset. E-mail addresses are not shown.
[[nodiscard]] Result<UserListReply> list_users(AuthContext& ctx, const Principal& caller,
                                               const UserListQuery& query);

// GET /auth/users/{id or username}. 404 "User not found".
[[nodiscard]] Result<UserReply> find_user(AuthContext& ctx, const Principal& caller,
                                          std::string_view idOrUsername);

}  // namespace zelta::auth
