/*
 * Answers the directory routes from the user repository. list_users passes a trimmed search to the
 * store with the caller excluded. find_user resolves one user by id or user name and marks whether
 * the caller owns that account.
 */
#include "handlers/auth/directory.h"

#include "db/store.h"
#include "db/user_repository.h"
#include "handlers/auth/auth_errors.h"
#include "handlers/auth/validation.h"

namespace zelta::auth {

Result<UserListReply> list_users(AuthContext& ctx, const Principal& caller,
                                 const UserListQuery& query) {
    // limit and offset are passed on unchanged; ordering and paging happen in the store.
    ZELTA_TRY_ASSIGN(auto users, ctx.store.users().search({.text = trim(query.search),
                                                           .excludeUserId = caller.userId,
                                                           .limit = query.limit,
                                                           .offset = query.offset}));
    return UserListReply{.users = std::move(users)};
}

Result<UserReply> find_user(AuthContext& ctx, const Principal& caller,
                            std::string_view idOrUsername) {
    const std::string key = trim(idOrUsername);
    auto& users = ctx.store.users();
    ZELTA_TRY_ASSIGN(auto user, users.find_by_id(key));
    // The user-name lookup runs only when the id lookup found nothing and the key is a valid user
    // name.
    if (!user && valid_username(key)) {
        ZELTA_TRY_ASSIGN(user, users.find_by_username(key));
    }
    if (!user) {
        return Error{.code = ErrorCode::NotFound, .message = std::string(errors::kUserNotFound)};
    }
    // Ownership is decided by comparing ids, so looking yourself up by user name also gives Owner.
    const auto audience = user->id == caller.userId ? Audience::Owner : Audience::Public;
    return UserReply{.user = std::move(*user), .audience = audience};
}

}  // namespace zelta::auth
