/*
 * Tests the TURN credentials. turn_password is checked against fixed HMAC-SHA1 results.
 * turn_credentials is run through the harness, with its clock and TURN configuration, both when it
 * is configured and when it is not.
 */
#include "handlers/auth/turn.h"

#include <gtest/gtest.h>

#include "handlers/auth/auth_test_support.h"

namespace zelta::auth {
namespace {

using testing::AuthHarness;
using testing::fails_with;

// Both expected values are fixed strings. The second pairs a user name in the "<expiry>:<user id>"
// form with the secret the next test configures.
TEST(TurnPasswordTest, IsBase64OfHmacSha1) {
    // RFC 2202, HMAC-SHA-1 test case 2.
    EXPECT_EQ(turn_password("Jefe", "what do ya want for nothing?"),
              "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    // A credential in the TURN user-name form, computed independently.
    EXPECT_EQ(
        turn_password("north-relay-secret", "1700003600:3f2c9a1e-0000-4000-8000-000000000001"),
        "S4metsx/XrTcOSyBiGNTSoPeBFp=");
}

TEST(TurnCredentialsTest, AreSignedForTheCallerUntilTheExpiry) {
    AuthHarness h;
    h.config.turn = {.sharedSecret = "north-relay-secret",
                     .urls = {"turn:turn.test:3478?transport=udp", "turns:turn.test:5349"},
                     .lifetime = std::chrono::hours(1)};
    const Principal caller{.userId = "3f2c9a1e-0000-4000-8000-000000000001"};
    const auto reply = turn_credentials(h.ctx, caller);
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    // The harness clock starts at 1,700,000,000 s.
    EXPECT_EQ(reply.value().expiresAtUnix, 1'700'003'600);
    EXPECT_EQ(reply.value().username, "1700003600:3f2c9a1e-0000-4000-8000-000000000001");
    // This matches the second turn_password case, so the reply signs exactly its own user name.
    EXPECT_EQ(reply.value().credential, "S4metsx/XrTcOSyBiGNTSoPeBFp=");
    EXPECT_EQ(reply.value().urls, h.config.turn.urls);
}

// Each half of the configuration is left empty in turn, and both give the same 404.
TEST(TurnCredentialsTest, WithoutSecretOrAddressesThereAreNone) {
    AuthHarness h;
    const Principal caller{.userId = "u"};
    h.config.turn = {.sharedSecret = "", .urls = {"turn:turn.test:3478"}};
    EXPECT_TRUE(
        fails_with(turn_credentials(h.ctx, caller), 404, "TURN credentials are not configured"));
    h.config.turn = {.sharedSecret = "secret", .urls = {}};
    EXPECT_TRUE(
        fails_with(turn_credentials(h.ctx, caller), 404, "TURN credentials are not configured"));
}

}  // namespace
}  // namespace zelta::auth
