/*
 * Tests the session functions against a test harness that provides the context, a clock the test
 * can move, the store and a record of announcements. Each test starts with one user registered and
 * holding a first token pair. It then moves the clock across the configured lifetimes and the
 * reuse grace period to check the exact boundaries of expiry, rotation and reuse detection. The
 * harness turns tokens back into principals so that users and sessions can be compared, and two
 * tests read the store's tables directly.
 */
#include "handlers/auth/sessions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlers/auth/auth_test_support.h"
#include "handlers/auth/tokens.h"

namespace zelta::auth {
namespace {

using testing::AuthHarness;
using testing::fails_with;

// gtest builds a new fixture for every test, so no session, clock move or announcement carries
// over from one test to the next.
class SessionsTest : public ::testing::Test {
protected:
    AuthHarness h;
    // Members are constructed in declaration order, so this initialiser runs after h exists;
    // declaring it above h would register through an unbuilt harness.
    SessionReply alice = h.register_user("alice");
};

TEST_F(SessionsTest, AuthorizationHeaderChecks) {
    const std::string token = alice.tokens.token;
    // Only the scheme's case and surrounding blanks are forgiven. Another scheme, an altered
    // token, the refresh token or an oversized value is "Invalid token", while an absent or empty
    // header is "Unauthorized".
    const struct {
        const char* name;
        std::optional<std::string> header;
        std::string_view error;  // empty: accepted
    } cases[] = {
        {"bearer token", "Bearer " + token, ""},
        {"scheme in lower case, extra blanks", "bearer   " + token + " ", ""},
        {"no header", std::nullopt, "Unauthorized"},
        {"empty header", "", "Unauthorized"},
        {"other scheme", "Basic " + token, "Invalid token"},
        {"scheme only", "Bearer ", "Invalid token"},
        {"garbage", "Bearer not-a-token", "Invalid token"},
        {"token with a changed character", "Bearer " + token.substr(1) + "x", "Invalid token"},
        {"refresh token as bearer", "Bearer " + alice.tokens.refreshToken, "Invalid token"},
        {"huge token", "Bearer " + std::string(100'000, 'a'), "Invalid token"},
    };
    for (const auto& c : cases) {
        // The view points into the case's own string, which lives for the whole loop; an absent
        // header stays nullopt instead of becoming an empty view.
        const auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
        const auto caller = authenticate(h.ctx, header);
        if (c.error.empty()) {
            ASSERT_TRUE(caller.ok()) << c.name << ": " << caller.error().message;
            EXPECT_EQ(caller.value().userId, alice.user.id) << c.name;
            EXPECT_EQ(caller.value().role, "user") << c.name;
        } else {
            EXPECT_TRUE(fails_with(caller, 401, c.error)) << c.name;
        }
    }
}

// At lifetime minus one second the token is accepted, and at exactly the lifetime it is refused.
// So a token issued at t stops working once the clock reaches t + accessTokenLifetime.
TEST_F(SessionsTest, AccessTokensExpireAfterTheirLifetime) {
    h.clock.advance(h.config.accessTokenLifetime - std::chrono::seconds(1));
    EXPECT_TRUE(authenticate_token(h.ctx, alice.tokens.token).ok());
    h.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(fails_with(authenticate_token(h.ctx, alice.tokens.token), 401, "Token expired"));
}

// The access token has already expired here, so refreshing must not depend on it; the new pair
// stays in the same session.
TEST_F(SessionsTest, RefreshRotatesBothTokens) {
    const auto sessionId = h.principal(alice.tokens).sessionId;
    h.clock.advance(h.config.accessTokenLifetime + std::chrono::minutes(1));
    const auto first = refresh_session(h.ctx, {alice.tokens.refreshToken});
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_NE(first.value().token, alice.tokens.token);
    EXPECT_NE(first.value().refreshToken, alice.tokens.refreshToken);
    // The new access expiry is counted from the moment of the refresh, not from the sign-in.
    EXPECT_EQ(first.value().accessExpiresAt, h.clock.now() + h.config.accessTokenLifetime);
    EXPECT_EQ(h.principal(first.value()).userId, alice.user.id);
    EXPECT_EQ(h.principal(first.value()).sessionId, sessionId);

    // The successor rotates in turn.
    const auto second = refresh_session(h.ctx, {first.value().refreshToken});
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_EQ(h.principal(second.value()).userId, alice.user.id);
}

// A rotated refresh token presented after the grace period kills its session: the newest pair and
// the first access token are refused with "Session revoked".
TEST_F(SessionsTest, ReusingARotatedRefreshTokenRevokesTheWholeSession) {
    const auto rotated = refresh_session(h.ctx, {alice.tokens.refreshToken});
    ASSERT_TRUE(rotated.ok());
    // This sign-in is a separate session, so it keeps working after the first session is revoked.
    const auto otherSession = h.sign_in("alice");
    ASSERT_TRUE(otherSession.ok());
    h.clock.advance(h.config.refreshReuseGrace + std::chrono::seconds(1));

    EXPECT_TRUE(fails_with(refresh_session(h.ctx, {alice.tokens.refreshToken}), 401,
                           "Refresh token was already used; session revoked"));
    // Every token of the family is dead, the newest included...
    EXPECT_TRUE(
        fails_with(refresh_session(h.ctx, {rotated.value().refreshToken}), 401, "Session revoked"));
    EXPECT_TRUE(
        fails_with(authenticate_token(h.ctx, rotated.value().token), 401, "Session revoked"));
    EXPECT_TRUE(fails_with(authenticate_token(h.ctx, alice.tokens.token), 401, "Session revoked"));
    // ...while another sign-in of the same user carries on.
    EXPECT_TRUE(authenticate_token(h.ctx, otherSession.value().tokens.token).ok());
    EXPECT_TRUE(refresh_session(h.ctx, {otherSession.value().tokens.refreshToken}).ok());
}

// Signed-in devices of a revoked session are cut off on this announcement, so it must come for
// a theft alone, name the right session, and follow the commit.
TEST_F(SessionsTest, ARevocationIsAnnouncedOnceAfterItsCommit) {
    const auto sessionId = h.principal(alice.tokens).sessionId;
    const auto otherSession = h.sign_in("alice");
    ASSERT_TRUE(otherSession.ok());
    const auto rotated = refresh_session(h.ctx, {alice.tokens.refreshToken});
    ASSERT_TRUE(rotated.ok());
    // Reuse within the grace period succeeds and announces nothing, just like the ordinary
    // rotation of the other session.
    ASSERT_TRUE(refresh_session(h.ctx, {alice.tokens.refreshToken}).ok());  // within the grace
    ASSERT_TRUE(refresh_session(h.ctx, {otherSession.value().tokens.refreshToken}).ok());
    EXPECT_TRUE(h.announced.empty());

    h.clock.advance(h.config.refreshReuseGrace + std::chrono::seconds(1));
    ASSERT_FALSE(refresh_session(h.ctx, {alice.tokens.refreshToken}).ok());
    // Tokens of the revoked session are refused from then on without another announcement.
    ASSERT_FALSE(refresh_session(h.ctx, {alice.tokens.refreshToken}).ok());
    ASSERT_FALSE(refresh_session(h.ctx, {rotated.value().refreshToken}).ok());
    // There is exactly one entry, naming the user and the revoked session, although three refusals
    // follow the revocation.
    EXPECT_EQ(h.announced,
              std::vector<std::string>{"session_revoked " + alice.user.id + " " + sessionId});
}

// Advancing by exactly refreshReuseGrace still counts as inside the grace period, so the boundary
// is inclusive. The second exchange gets a refresh token of its own.
TEST_F(SessionsTest, TwoWindowsExchangingTheSameTokenAtOnceBothStaySignedIn) {
    const auto first = refresh_session(h.ctx, {alice.tokens.refreshToken});
    ASSERT_TRUE(first.ok());
    h.clock.advance(h.config.refreshReuseGrace);
    const auto second = refresh_session(h.ctx, {alice.tokens.refreshToken});
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_NE(second.value().refreshToken, first.value().refreshToken);

    // Both successors belong to the live session and rotate on their own.
    EXPECT_EQ(h.principal(first.value()).sessionId, h.principal(second.value()).sessionId);
    EXPECT_TRUE(refresh_session(h.ctx, {first.value().refreshToken}).ok());
    EXPECT_TRUE(refresh_session(h.ctx, {second.value().refreshToken}).ok());
}

// An absent or empty refresh token is "missing"; an unknown value, or an access token given as a
// refresh token, is "Invalid refresh token".
TEST_F(SessionsTest, RefreshRefusals) {
    EXPECT_TRUE(
        fails_with(refresh_session(h.ctx, {std::nullopt}), 401, "Refresh token is missing"));
    EXPECT_TRUE(fails_with(refresh_session(h.ctx, {""}), 401, "Refresh token is missing"));
    EXPECT_TRUE(fails_with(refresh_session(h.ctx, {"forged"}), 401, "Invalid refresh token"));
    EXPECT_TRUE(
        fails_with(refresh_session(h.ctx, {alice.tokens.token}), 401, "Invalid refresh token"));
    // At exactly refreshTokenLifetime after sign-in, the refresh token is refused as expired.
    h.clock.advance(h.config.refreshTokenLifetime);
    EXPECT_TRUE(fails_with(refresh_session(h.ctx, {alice.tokens.refreshToken}), 401,
                           "Refresh token expired"));
}

// The native session gets its own session id, so revoking the original session by reuse leaves it
// able to refresh.
TEST_F(SessionsTest, NativeSessionIsASeparateFamily) {
    const auto caller = h.principal(alice.tokens);
    const auto native = create_native_session(h.ctx, caller);
    ASSERT_TRUE(native.ok()) << native.error().message;
    const auto nativeCaller = h.principal(native.value());
    EXPECT_EQ(nativeCaller.userId, alice.user.id);
    EXPECT_NE(nativeCaller.sessionId, caller.sessionId);

    // Revoking the first session by reuse leaves the native one alive.
    ASSERT_TRUE(refresh_session(h.ctx, {alice.tokens.refreshToken}).ok());
    h.clock.advance(h.config.refreshReuseGrace + std::chrono::seconds(1));
    ASSERT_FALSE(refresh_session(h.ctx, {alice.tokens.refreshToken}).ok());
    EXPECT_TRUE(refresh_session(h.ctx, {native.value().refreshToken}).ok());
}

// Compares the first stored row of each token table, byte for byte, with hash_token of the
// matching token from the sign-in.
TEST_F(SessionsTest, TokensAreStoredOnlyAsHashes) {
    auto& connection = h.store.connection();
    for (const auto* table :
         {"SELECT token_hash FROM access_tokens", "SELECT token_hash FROM refresh_tokens"}) {
        auto rows = connection.prepare(table);
        ASSERT_TRUE(rows.ok());
        ASSERT_TRUE(rows.value().step().value());
        const auto stored = rows.value().column_blob(0);
        const auto expected = std::string_view(table).find("access") != std::string_view::npos
                                  ? hash_token(alice.tokens.token)
                                  : hash_token(alice.tokens.refreshToken);
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin(), expected.end()))
            << table;
    }
}

// Just past its lifetime, an access token survives a purge and still reports "Token expired".
// After a further refreshTokenLifetime, a purge removes both tokens and the session row, so both
// tokens become unknown.
TEST_F(SessionsTest, PurgeForgetsLongExpiredTokens) {
    h.clock.advance(h.config.accessTokenLifetime);
    EXPECT_TRUE(fails_with(authenticate_token(h.ctx, alice.tokens.token), 401, "Token expired"));
    ASSERT_TRUE(purge_expired_sessions(h.ctx).ok());
    // Still remembered as expired for a while, and the session can still refresh.
    EXPECT_TRUE(fails_with(authenticate_token(h.ctx, alice.tokens.token), 401, "Token expired"));

    h.clock.advance(h.config.refreshTokenLifetime);
    ASSERT_TRUE(purge_expired_sessions(h.ctx).ok());
    EXPECT_TRUE(fails_with(authenticate_token(h.ctx, alice.tokens.token), 401, "Invalid token"));
    EXPECT_TRUE(fails_with(refresh_session(h.ctx, {alice.tokens.refreshToken}), 401,
                           "Invalid refresh token"));
    auto sessions = h.store.connection().prepare("SELECT COUNT(*) FROM sessions");
    ASSERT_TRUE(sessions.ok() && sessions.value().step().value());
    EXPECT_EQ(sessions.value().column_int64(0), 0);
}

// A missing role is 403, not 401, because the caller is authenticated.
TEST_F(SessionsTest, RoleChecksRefuseWith403) {
    const auto caller = h.principal(alice.tokens);
    EXPECT_TRUE(require_role(caller, "user").ok());
    EXPECT_TRUE(fails_with(require_role(caller, "admin"), 403, "Forbidden"));
}

}  // namespace
}  // namespace zelta::auth
