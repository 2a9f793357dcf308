/*
 * Handles the account routes: registration, sign-in, reading and patching the caller's own record,
 * deletion, and the biometric flag. The write handlers (except the biometric flag) validate first
 * and do slow hashing before opening an immediate transaction on ctx.store. Then they check,
 * write, reload the user through load_user, and commit last, so any early return happens before
 * the commit. Sign-in consults ctx.throttle before touching storage and reports each failure or
 * success back to it. Refusals are built from the shared texts in auth_errors.h, two of them
 * through the local helpers user_not_found and throttled.
 */
#include "handlers/auth/accounts.h"

#include <string>

#include "db/store.h"
#include "db/user_repository.h"
#include "handlers/auth/auth_errors.h"
#include "handlers/auth/sessions.h"
#include "handlers/auth/tokens.h"
#include "handlers/auth/validation.h"

namespace zelta::auth {

namespace {

// The single 404 for every handler whose repository call reports no row for the caller's id.
Error user_not_found() {
    return Error{.code = ErrorCode::NotFound, .message = std::string(errors::kUserNotFound)};
}

// Builds the 429 with a readable wait. Example: 30 s gives "Try again in 30 seconds." and 900 s
// gives "15 minutes.". In both cases retryAfter carries the clamped seconds, not the rounded
// minutes.
Error throttled(std::chrono::seconds wait) {
    // A zero or negative wait is reported as 1 second, so the text never says "0 seconds" and
    // retryAfter is never below one.
    const auto seconds = std::max<std::int64_t>(wait.count(), 1);
    std::string text(errors::kTooManyAttempts);
    if (seconds < 60) {
        text +=
            " Try again in " + std::to_string(seconds) + (seconds == 1 ? " second." : " seconds.");
    } else {
        // Rounds up, so 61 s reads "2 minutes" and the shown wait is never shorter than the real
        // one.
        const auto minutes = (seconds + 59) / 60;
        text +=
            " Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes.");
    }
    return Error{.code = ErrorCode::TooManyRequests,
                 .message = std::move(text),
                 .retryAfter = std::chrono::seconds(seconds)};
}

// A storage error passes straight through ZELTA_TRY_ASSIGN; only a successful lookup that finds no
// row becomes the 404.
Result<db::UserRecord> load_user(AuthContext& ctx, std::string_view userId) {
    ZELTA_TRY_ASSIGN(auto user, ctx.store.users().find_by_id(userId));
    if (!user) {
        return user_not_found();
    }
    return std::move(*user);
}

// A new hash of the password when the stored one was made with other limits than the hasher's
// now. Failing to make one costs nothing but the upgrade, so it never fails the sign-in.
std::optional<std::string> upgraded_hash(AuthContext& ctx, const db::UserCredentials& credentials,
                                         std::string_view password) {
    if (!ctx.passwords.needs_rehash(credentials.passwordHash)) {
        return std::nullopt;
    }
    auto rehashed = ctx.passwords.hash(password);
    // A hashing error is dropped here, so login simply skips the upgrade.
    return rehashed ? std::optional<std::string>(std::move(rehashed).value()) : std::nullopt;
}

}  // namespace

// Normalisation errors (400) return before anything is hashed or locked.
Result<SessionReply> register_account(AuthContext& ctx, RegisterRequest request) {
    ZELTA_TRY_ASSIGN(const auto valid, normalise_registration(std::move(request)));
    // Hashing is slow: done before the write lock is taken.
    ZELTA_TRY_ASSIGN(auto passwordHash, ctx.passwords.hash(valid.password));
    const TimePoint now = ctx.clock.now();
    auto& users = ctx.store.users();

    // The uniqueness checks and the insert all run under this write lock, so another writer cannot
    // claim the same e-mail or user name between the check and the insert.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    // E-mail is checked first, so when both are taken the answer is the e-mail conflict.
    ZELTA_TRY_ASSIGN(const bool emailTaken, users.email_taken(valid.email));
    if (emailTaken) {
        return Error{.code = ErrorCode::Conflict, .message = std::string(errors::kEmailTaken)};
    }
    ZELTA_TRY_ASSIGN(const bool usernameTaken, users.username_taken(valid.username));
    if (usernameTaken) {
        return Error{.code = ErrorCode::Conflict, .message = std::string(errors::kUsernameTaken)};
    }
    const std::string userId = new_id(ctx.random);
    ZELTA_TRY(users.insert({.id = userId,
                            .email = valid.email,
                            .username = valid.username,
                            .passwordHash = std::move(passwordHash),
                            .displayName = valid.displayName,
                            .createdAt = now}));
    // The session and the reload run in the same transaction, so the commit makes the account and
    // its session visible together; a failure in either returns before the commit.
    ZELTA_TRY_ASSIGN(auto tokens, start_session(ctx, userId, now));
    ZELTA_TRY_ASSIGN(auto user, load_user(ctx, userId));
    ZELTA_TRY(tx->commit());
    return SessionReply{.user = std::move(user), .tokens = std::move(tokens)};
}

Result<SessionReply> login(AuthContext& ctx, const LoginRequest& request) {
    // The trimmed name is used both as the throttle key and for the lookup, so "  Alice " and
    // "Alice" count against the same entry.
    const std::string loginName = trim(request.login);
    if (loginName.empty() || request.password.empty()) {
        return Error{.code = ErrorCode::BadRequest, .message = std::string(errors::kLoginRequired)};
    }
    const TimePoint now = ctx.clock.now();
    // Checked before any lookup or hashing, so a blocked name or address gets 429 even with the
    // right password.
    if (const auto wait = ctx.throttle.blocked_for(loginName, request.clientAddress, now)) {
        return throttled(*wait);
    }
    // Any '@' selects the e-mail column, so "alice@" is looked up as an address and fails rather
    // than matching the user name.
    const auto field =
        loginName.find('@') != std::string::npos ? db::LoginField::Email : db::LoginField::Username;
    ZELTA_TRY_ASSIGN(const auto credentials, ctx.store.users().find_credentials(field, loginName));
    const bool matches =
        credentials && ctx.passwords.verify(credentials->passwordHash, request.password);
    // With no account, the password still goes through the hasher via verify_nothing, so both the
    // unknown-name and wrong-password paths do hashing work before the same 401.
    if (!credentials) {
        ctx.passwords.verify_nothing(request.password);
    }
    // Unknown login and wrong password share one text and one recorded failure, keyed by name and
    // client address.
    if (!matches) {
        ctx.throttle.record_failure(loginName, request.clientAddress, now);
        return Error{.code = ErrorCode::Unauthorized,
                     .message = std::string(errors::kWrongCredentials)};
    }
    // Only the name's count is cleared; the client address is not passed, so failures counted
    // against the address remain.
    ctx.throttle.record_success(loginName);

    // Rehashing happens before the transaction, keeping the slow work outside the write lock as in
    // registration.
    const auto newHash = upgraded_hash(ctx, *credentials, request.password);

    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    if (newHash) {
        ZELTA_TRY(ctx.store.users().set_password_hash(credentials->userId, *newHash, now));
    }
    ZELTA_TRY_ASSIGN(auto tokens, start_session(ctx, credentials->userId, now));
    ZELTA_TRY_ASSIGN(auto user, load_user(ctx, credentials->userId));
    ZELTA_TRY(tx->commit());
    return SessionReply{.user = std::move(user), .tokens = std::move(tokens)};
}

// The reply is marked for the Owner audience, since the caller is reading their own record.
Result<UserReply> get_me(AuthContext& ctx, const Principal& caller) {
    ZELTA_TRY_ASSIGN(auto user, load_user(ctx, caller.userId));
    return UserReply{.user = std::move(user), .audience = Audience::Owner};
}

Result<UserReply> update_me(AuthContext& ctx, const Principal& caller,
                            ProfileUpdateRequest request) {
    // Validation happens before the lock, so a 400 takes no transaction.
    ZELTA_TRY_ASSIGN(const auto changes, normalise_profile_update(std::move(request)));
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    // A false result means no row has the caller's id (for example, deleted after the token was
    // issued).
    ZELTA_TRY_ASSIGN(const bool found,
                     ctx.store.users().update_profile(caller.userId, changes, ctx.clock.now()));
    if (!found) {
        return user_not_found();
    }
    ZELTA_TRY_ASSIGN(auto user, load_user(ctx, caller.userId));
    ZELTA_TRY(tx->commit());
    return UserReply{.user = std::move(user), .audience = Audience::Owner};
}

Result<DeleteAccountReply> delete_me(AuthContext& ctx, const Principal& caller) {
    // Asked inside the transaction, so that no credit can land between the check and the removal
    // once the wallet keeps its records in the same store.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    // With the default no_funds every account reports zero, so deletion is never blocked.
    ZELTA_TRY_ASSIGN(const auto funds, ctx.funds(caller.userId));
    // Any non-zero balance or held amount, negative included, refuses with 409.
    if (funds.balance != 0 || funds.held != 0) {
        return Error{.code = ErrorCode::Conflict, .message = std::string(errors::kFundsNotZero)};
    }
    ZELTA_TRY_ASSIGN(const bool removed, ctx.store.users().remove(caller.userId));
    if (!removed) {
        return user_not_found();
    }
    ZELTA_TRY(tx->commit());
    // Announced only after a successful commit; a failing commit returns first and nothing is
    // announced.
    ctx.events.account_deleted(caller.userId);
    return DeleteAccountReply{.userId = caller.userId};
}

Result<MobileSecurityReply> get_mobile_security(AuthContext& ctx, const Principal& caller) {
    ZELTA_TRY_ASSIGN(const auto user, load_user(ctx, caller.userId));
    return MobileSecurityReply{.biometricEnabled = user.biometricEnabled};
}

// A single write, done without an explicit transaction. The reply echoes the requested flag
// instead of rereading the row.
Result<MobileSecurityReply> update_mobile_security(AuthContext& ctx, const Principal& caller,
                                                   const MobileSecurityUpdate& request) {
    ZELTA_TRY_ASSIGN(const bool found,
                     ctx.store.users().set_biometric_enabled(
                         caller.userId, request.biometricEnabled, ctx.clock.now()));
    if (!found) {
        return user_not_found();
    }
    return MobileSecurityReply{.biometricEnabled = request.biometricEnabled};
}

}  // namespace zelta::auth
