/*
 * Creates sessions and their tokens and checks them. start_session and issue_tokens give the store
 * only hashes of new tokens. authenticate reduces a Bearer header to the token and hands it to
 * authenticate_token. refresh_session trades a refresh token for a new pair and revokes the
 * session on a late replay. Native session creation, refresh and purging each run in an immediate
 * transaction, and the revocation event is announced only after its commit.
 */
#include "handlers/auth/sessions.h"

#include <algorithm>
#include <cctype>

#include "db/session_repository.h"
#include "db/store.h"
#include "handlers/auth/auth_errors.h"
#include "handlers/auth/auth_wire.h"
#include "handlers/auth/tokens.h"

namespace zelta::auth {

namespace {

// Longer than any token we issue; anything longer is not worth hashing.
constexpr std::size_t kMaxTokenLength = 512;

Error unauthorized(std::string_view text) {
    return Error{.code = ErrorCode::Unauthorized, .message = std::string(text)};
}

// Issues an access token and a refresh token in an existing session.
Result<TokenPair> issue_tokens(AuthContext& ctx, const std::string& sessionId, TimePoint now) {
    // Both tokens take the same now; with the default config the access token expires 15 minutes
    // later and the refresh token 30 days later. The store is given only their hashes.
    TokenPair pair{.token = new_token(ctx.random),
                   .refreshToken = new_token(ctx.random),
                   .accessExpiresAt = now + ctx.config.accessTokenLifetime,
                   .refreshExpiresAt = now + ctx.config.refreshTokenLifetime};
    auto& sessions = ctx.store.sessions();
    ZELTA_TRY(sessions.add_access_token({.hash = hash_token(pair.token),
                                         .sessionId = sessionId,
                                         .issuedAt = now,
                                         .expiresAt = pair.accessExpiresAt}));
    ZELTA_TRY(sessions.add_refresh_token({.hash = hash_token(pair.refreshToken),
                                          .sessionId = sessionId,
                                          .issuedAt = now,
                                          .expiresAt = pair.refreshExpiresAt}));
    return pair;
}

// The scheme name is case-insensitive (RFC 9110, section 11.1).
bool starts_with_bearer(std::string_view header) {
    constexpr std::string_view kScheme = wire::kBearerPrefix;
    // The comparison includes the trailing space of kBearerPrefix, so "bearer abc" matches and
    // "Bearerabc" does not.
    return header.size() >= kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), header.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

Result<TokenPair> start_session(AuthContext& ctx, std::string_view userId, TimePoint now) {
    // The session row is written before its tokens, which refer to it by id.
    const std::string sessionId = new_id(ctx.random);
    ZELTA_TRY(ctx.store.sessions().create_session(
        {.id = sessionId, .userId = std::string(userId), .createdAt = now}));
    return issue_tokens(ctx, sessionId, now);
}

Result<Principal> authenticate(AuthContext& ctx, std::optional<std::string_view> authorization) {
    // A missing or all-space header means no credentials ("Unauthorized"); any other value that
    // does not start with the Bearer scheme is a bad token.
    if (!authorization || authorization->find_first_not_of(' ') == std::string_view::npos) {
        return unauthorized(errors::kUnauthorized);
    }
    if (!starts_with_bearer(*authorization)) {
        return unauthorized(errors::kInvalidToken);
    }
    std::string_view token = authorization->substr(wire::kBearerPrefix.size());
    // Extra spaces around the token are dropped: "Bearer   abc  " yields "abc".
    while (!token.empty() && token.front() == ' ') {
        token.remove_prefix(1);
    }
    while (!token.empty() && token.back() == ' ') {
        token.remove_suffix(1);
    }
    return authenticate_token(ctx, token);
}

Result<Principal> authenticate_token(AuthContext& ctx, std::string_view token) {
    // Overlong input is rejected before it is hashed; an empty token fails the same way.
    if (token.empty() || token.size() > kMaxTokenLength) {
        return unauthorized(errors::kInvalidToken);
    }
    ZELTA_TRY_ASSIGN(const auto found, ctx.store.sessions().find_access_token(hash_token(token)));
    if (!found) {
        return unauthorized(errors::kInvalidToken);
    }
    // Revocation is checked before expiry, so an expired token of a revoked session reports the
    // revocation.
    if (found->sessionRevoked) {
        return unauthorized(errors::kSessionRevoked);
    }
    // A token is already expired at the exact instant of expiresAt.
    if (ctx.clock.now() >= found->expiresAt) {
        return unauthorized(errors::kTokenExpired);
    }
    return Principal{.userId = found->userId, .sessionId = found->sessionId, .role = found->role};
}

Result<void> require_role(const Principal& caller, std::string_view role) {
    // Exact, case-sensitive comparison; a mismatch gives 403.
    if (caller.role != role) {
        return Error{.code = ErrorCode::Forbidden, .message = std::string(errors::kForbidden)};
    }
    return {};
}

Result<TokenPair> create_native_session(AuthContext& ctx, const Principal& caller) {
    const TimePoint now = ctx.clock.now();
    // Opens a new, separate session for the caller's user; the caller's own session is untouched.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(auto pair, start_session(ctx, caller.userId, now));
    ZELTA_TRY(tx->commit());
    return pair;
}

Result<TokenPair> refresh_session(AuthContext& ctx, const RefreshRequest& request) {
    if (!request.refreshToken || request.refreshToken->empty()) {
        return unauthorized(errors::kRefreshTokenMissing);
    }
    if (request.refreshToken->size() > kMaxTokenLength) {
        return unauthorized(errors::kInvalidRefreshToken);
    }
    const auto hash = hash_token(*request.refreshToken);
    const TimePoint now = ctx.clock.now();
    auto& sessions = ctx.store.sessions();

    // An immediate transaction takes the write lock before the lookup, so two exchanges of one
    // token run one after the other and the second sees the first's rotatedAt.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(const auto found, sessions.find_refresh_token(hash));
    if (!found) {
        return unauthorized(errors::kInvalidRefreshToken);
    }
    if (found->sessionRevoked) {
        return unauthorized(errors::kSessionRevoked);
    }
    if (now >= found->expiresAt) {
        return unauthorized(errors::kRefreshTokenExpired);
    }
    if (found->rotatedAt) {
        // The grace period includes its end: with the default 30 s, a token rotated at t may be
        // reused up to t + 30 s, and any later reuse revokes the whole session.
        if (now - *found->rotatedAt > ctx.config.refreshReuseGrace) {
            ZELTA_TRY(sessions.revoke_session(found->sessionId, "refresh token reuse", now));
            // The revocation is committed before the error return, so it is kept; the event is
            // raised only after that commit.
            ZELTA_TRY(tx->commit());
            ctx.events.session_revoked(found->userId, found->sessionId);
            return unauthorized(errors::kRefreshTokenReused);
        }
    } else {
        // False only when a concurrent exchange got there first (a backend without the write
        // lock): the same race the grace period is for.
        ZELTA_TRY_ASSIGN([[maybe_unused]] const bool rotatedNow,
                         sessions.mark_refresh_rotated(hash, now));
    }
    // A first exchange and a reuse within the grace period both get a new pair in the same
    // session.
    ZELTA_TRY_ASSIGN(auto pair, issue_tokens(ctx, found->sessionId, now));
    ZELTA_TRY(tx->commit());
    return pair;
}

Result<void> purge_expired_sessions(AuthContext& ctx) {
    const TimePoint now = ctx.clock.now();
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    // The cutoff lies expiredTokenMemory before now (one day by default), so an access token that
    // expired more recently still answers "Token expired"; now is passed alongside the cutoff.
    ZELTA_TRY(ctx.store.sessions().purge_expired(now - ctx.config.expiredTokenMemory, now));
    return tx->commit();
}

}  // namespace zelta::auth
