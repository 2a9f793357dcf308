/*
 * Exercises the account handlers end to end through an AuthHarness, which supplies the context,
 * store, clock, throttle, a settable funds value, and a list of announced events. Tests build
 * requests with h.registration, create accounts with h.register_user, and sign in with h.sign_in,
 * using "correct horse" as the password the accounts are registered with. Refusals are checked
 * with fails_with on both the HTTP status and the exact client text. Most tests are tables of
 * named rows run in a loop, with the row name streamed into each failure message.
 */
#include "handlers/auth/accounts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/user_repository.h"
#include "handlers/auth/auth_test_support.h"
#include "handlers/auth/directory.h"

namespace zelta::auth {
namespace {

using testing::AuthHarness;
using testing::fails_with;

// gtest builds a new fixture for every test, so accounts, clock advances and throttle counts never
// carry from one test to the next.
class AccountsTest : public ::testing::Test {
protected:
    AuthHarness h;
};

// Shows that e-mail and display name are trimmed but the e-mail keeps its case, and that new
// accounts start with role "user" and status "offline".
TEST_F(AccountsTest, RegistrationCreatesTheAccountAndSignsIn) {
    auto request = h.registration("alice");
    request.email = "  Alice@Example.com ";
    request.displayName = "  Alice A.  ";
    const auto reply = register_account(h.ctx, request);
    ASSERT_TRUE(reply.ok()) << reply.error().message;

    const auto& user = reply.value().user;
    EXPECT_EQ(user.email, "Alice@Example.com");
    EXPECT_EQ(user.username, "alice");
    EXPECT_EQ(user.displayName, "Alice A.");
    EXPECT_EQ(user.role, "user");
    EXPECT_EQ(user.status, "offline");
    EXPECT_EQ(user.createdAt, h.clock.now());
    // The issued tokens resolve back to the new account, confirming registration also signed in.
    EXPECT_EQ(h.principal(reply.value().tokens).userId, user.id);

    // The password is kept only as an argon2id hash.
    const auto stored = h.store.users().find_credentials(db::LoginField::Username, "alice");
    ASSERT_TRUE(stored.ok() && stored.value());
    EXPECT_TRUE(stored.value()->passwordHash.starts_with("$argon2id$"));
    EXPECT_EQ(stored.value()->passwordHash.find("correct horse"), std::string::npos);
}

// Each row alters one field of an otherwise valid request for "bob"; "alice" is registered first
// so the last two rows can hit the 409 conflicts.
TEST_F(AccountsTest, RegistrationRefusesBrokenRules) {
    h.register_user("alice");
    const struct {
        const char* name;
        std::function<void(RegisterRequest&)> change;
        // The expected HTTP status: 400 for a broken rule, 409 for a taken name.
        int status;
        std::string_view error;
    } cases[] = {
        {"no e-mail", [](auto& r) { r.email = "  "; }, 400, "Email is required"},
        {"e-mail without domain", [](auto& r) { r.email = "bob@"; }, 400,
         "Please enter a valid email address"},
        {"e-mail without at", [](auto& r) { r.email = "bob.example.com"; }, 400,
         "Please enter a valid email address"},
        {"e-mail with space", [](auto& r) { r.email = "bob smith@example.com"; }, 400,
         "Please enter a valid email address"},
        {"no user name", [](auto& r) { r.username = ""; }, 400, "Username is required"},
        {"user name too short", [](auto& r) { r.username = "bo"; }, 400,
         "Username must be 3 to 32 characters: letters, digits, dots and underscores"},
        {"user name with at", [](auto& r) { r.username = "bob@home"; }, 400,
         "Username must be 3 to 32 characters: letters, digits, dots and underscores"},
        {"user name too long", [](auto& r) { r.username = std::string(33, 'b'); }, 400,
         "Username must be 3 to 32 characters: letters, digits, dots and underscores"},
        {"no password", [](auto& r) { r.password = ""; }, 400, "Password is required"},
        {"five-character password", [](auto& r) { r.password = "12345"; }, 400,
         "Password must be at least 6 characters"},
        {"five characters in more bytes", [](auto& r) { r.password = "пароь"; }, 400,
         "Password must be at least 6 characters"},
        {"password too long", [](auto& r) { r.password = std::string(1025, 'p'); }, 400,
         "Password must be at most 1024 characters"},
        {"display name too long", [](auto& r) { r.displayName = std::string(65, 'd'); }, 400,
         "Display name must be at most 64 characters"},
        {"terms not accepted", [](auto& r) { r.tosAccepted = false; }, 400,
         "You must accept the Terms of Service and Privacy Policy"},
        {"e-mail taken, other case", [](auto& r) { r.email = "ALICE@example.COM"; }, 409,
         "Email is already registered"},
        {"user name taken, other case", [](auto& r) { r.username = "Alice"; }, 409,
         "Username is already taken"},
    };
    // A fresh request per row, so each row breaks exactly one rule; the five-Cyrillic-letter row
    // is ten bytes yet still refused, showing length is counted in characters.
    for (const auto& c : cases) {
        auto request = h.registration("bob");
        c.change(request);
        EXPECT_TRUE(fails_with(register_account(h.ctx, request), c.status, c.error)) << c.name;
    }
    // Nothing of the refused attempts was stored; the rules as such let "bob" in.
    const auto listed = h.store.users().search({.text = "", .excludeUserId = "", .limit = 100});
    ASSERT_TRUE(listed.ok());
    // Only "alice" is listed: an empty search text with limit 100 returns every account, so no
    // refused attempt left a row behind.
    EXPECT_EQ(listed.value().size(), 1U);
    // The unaltered request succeeds, proving each refusal came from its row's single change.
    EXPECT_TRUE(register_account(h.ctx, h.registration("bob")).ok());
}

// Six Cyrillic letters are twelve UTF-8 bytes; paired with the five-letter row above, this pins
// the minimum at six characters, not bytes.
TEST_F(AccountsTest, SixCharactersOfAnyScriptAreEnough) {
    auto request = h.registration("olena");
    request.password = "пароль";
    EXPECT_TRUE(register_account(h.ctx, request).ok());
}

TEST_F(AccountsTest, SignInByEmailOrUserName) {
    const auto alice = h.register_user("alice").user;
    const struct {
        const char* name;
        std::string login;
        std::string password;
        // Rows with 0 must sign in as alice; the others must fail with the given status and text.
        int status;  // 0: signed in
        std::string_view error;
    } cases[] = {
        {"e-mail", "alice@example.com", "correct horse", 0, ""},
        {"e-mail in other case", "ALICE@Example.com", "correct horse", 0, ""},
        {"user name", "alice", "correct horse", 0, ""},
        {"user name in other case, padded", "  Alice ", "correct horse", 0, ""},
        {"wrong password", "alice", "correct horsE", 401, "Incorrect email, username or password"},
        {"unknown user name", "mallory", "correct horse", 401,
         "Incorrect email, username or password"},
        {"unknown e-mail", "mallory@example.com", "correct horse", 401,
         "Incorrect email, username or password"},
        {"user name given as e-mail", "alice@", "correct horse", 401,
         "Incorrect email, username or password"},
        {"no login", " ", "correct horse", 400, "Email or username and password are required"},
        {"no password", "alice", "", 400, "Email or username and password are required"},
    };
    for (const auto& c : cases) {
        // Each row from its own address, so that the failures do not add up to a throttle.
        const auto reply = h.sign_in(c.login, c.password, std::string("198.51.100.") + c.name);
        if (c.status == 0) {
            ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error().message;
            EXPECT_EQ(reply.value().user.id, alice.id) << c.name;
            EXPECT_EQ(h.principal(reply.value().tokens).userId, alice.id) << c.name;
        } else {
            EXPECT_TRUE(fails_with(reply, c.status, c.error)) << c.name;
        }
    }
}

// Five wrong passwords block the name for 15 minutes. After 14:30 the remaining 30 s shows in the
// seconds form, and 30 s later the block has ended.
TEST_F(AccountsTest, RepeatedFailuresThrottleTheAccountUntilTheWindowPasses) {
    h.register_user("alice");
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(
            fails_with(h.sign_in("alice", "guess"), 401, "Incorrect email, username or password"));
    }
    // Even the right password is refused now, under any spelling of the account.
    for (const auto* login : {"alice", "ALICE"}) {
        const auto refused = h.sign_in(login);
        EXPECT_TRUE(
            fails_with(refused, 429, "Too many failed sign-in attempts. Try again in 15 minutes."));
        // retryAfter is 900 seconds, compared here as 15 minutes.
        ASSERT_TRUE(refused.error().retryAfter.has_value());
        EXPECT_EQ(*refused.error().retryAfter, std::chrono::minutes(15));
    }
    // Leaves 30 s of the window, exercising the under-a-minute branch of the message.
    h.clock.advance(std::chrono::minutes(14) + std::chrono::seconds(30));
    EXPECT_TRUE(fails_with(h.sign_in("alice"), 429,
                           "Too many failed sign-in attempts. Try again in 30 seconds."));
    h.clock.advance(std::chrono::seconds(30));
    EXPECT_TRUE(h.sign_in("alice").ok());
}

// Four failures then a success, twice. Without the reset, the fifth failure would fall in round
// two and the closing sign-in would get 429.
TEST_F(AccountsTest, SuccessClearsTheAccountCount) {
    h.register_user("alice");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            ASSERT_FALSE(h.sign_in("alice", "guess").ok());
        }
        ASSERT_TRUE(h.sign_in("alice").ok()) << "round " << round;
    }
}

// Twenty unknown names fail once each from one address, so no name reaches its own limit and the
// 429 on alice comes from the address count.
TEST_F(AccountsTest, GuessingAcrossAccountsThrottlesTheAddress) {
    h.register_user("alice");
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(h.sign_in("victim" + std::to_string(i), "guess", "203.0.113.5").ok());
    }
    EXPECT_EQ(http_status(h.sign_in("alice", "correct horse", "203.0.113.5").error().code), 429);
    // The same account signs in from another address, showing the block is tied to the address,
    // not to alice.
    EXPECT_TRUE(h.sign_in("alice", "correct horse", "203.0.113.6").ok());
}

TEST_F(AccountsTest, SignInUpgradesAHashMadeWithOtherLimits) {
    h.register_user("alice");
    const auto before = h.store.users().find_credentials(db::LoginField::Username, "alice");
    // Same memory limit, one more operation than the minimum, so hashes made with the minimum
    // limits need a rehash under this hasher.
    const PasswordHasher stronger({.opsLimit = PasswordHashLimits::minimum().opsLimit + 1,
                                   .memLimit = PasswordHashLimits::minimum().memLimit});
    // Every other part is the harness's own, so only the hasher differs from h.ctx.
    AuthContext withStronger{h.store,    h.clock,  h.random, stronger,
                             h.throttle, h.config, h.events, no_funds};
    ASSERT_TRUE(login(withStronger, {.login = "alice", .password = "correct horse"}).ok());

    const auto after = h.store.users().find_credentials(db::LoginField::Username, "alice");
    ASSERT_TRUE(before.ok() && after.ok());
    EXPECT_NE(after.value()->passwordHash, before.value()->passwordHash);
    EXPECT_FALSE(stronger.needs_rehash(after.value()->passwordHash));
    // Verifies the upgraded hash still accepts the original password.
    EXPECT_TRUE(login(withStronger, {.login = "alice", .password = "correct horse"}).ok());
}

// A field left unset is not sent and keeps its value; setting it to an empty inner optional clears
// it.
TEST_F(AccountsTest, ProfileUpdatesChangeOnlyWhatWasSent) {
    const auto caller = h.principal(h.register_user("alice").tokens);
    db::ProfileChanges first;
    first.displayName = "  Alice  ";
    first.bio = "Hello";
    first.website = "example.com/alice";
    first.avatar = "/uploads/images/0123456789abcdef0123456789abcdef.png";
    ASSERT_TRUE(update_me(h.ctx, caller, first).ok());

    db::ProfileChanges second;
    // An engaged outer optional holding no string means "clear bio", unlike leaving the field
    // unset.
    second.bio = std::optional<std::string>();  // cleared
    second.location = "Kyiv";
    const auto updated = update_me(h.ctx, caller, second);
    ASSERT_TRUE(updated.ok()) << updated.error().message;
    const auto& user = updated.value().user;
    // The display name was trimmed on the first update and kept through the second.
    EXPECT_EQ(user.displayName, "Alice");
    EXPECT_EQ(user.bio, std::nullopt);
    EXPECT_EQ(user.location, "Kyiv");
    EXPECT_EQ(user.website, "example.com/alice");
    EXPECT_EQ(user.avatar, "/uploads/images/0123456789abcdef0123456789abcdef.png");
    EXPECT_EQ(get_me(h.ctx, caller).value().user.location, "Kyiv");
}

// Each row pairs a valid display name with one bad field. The final check shows the display name
// never changed, so a refused update writes none of its fields.
TEST_F(AccountsTest, ProfileUpdatesRefuseUnsafeOrOversizedValues) {
    const auto caller = h.principal(h.register_user("alice").tokens);
    const struct {
        const char* name;
        std::function<void(db::ProfileChanges&)> change;
        std::string_view error;
    } cases[] = {
        {"script website", [](auto& c) { c.website = "javascript:alert(1)"; },
         "Website must be an http or https address"},
        {"data avatar", [](auto& c) { c.avatar = "data:image/png;base64,AAAA"; },
         "Avatar must be an http or https address or an uploaded image"},
        {"bio too long", [](auto& c) { c.bio = std::string(501, 'b'); },
         "Bio must be at most 500 characters"},
        {"location too long", [](auto& c) { c.location = std::string(101, 'l'); },
         "Location must be at most 100 characters"},
    };
    for (const auto& c : cases) {
        db::ProfileChanges changes;
        changes.displayName = "Changed";
        c.change(changes);
        EXPECT_TRUE(fails_with(update_me(h.ctx, caller, changes), 400, c.error)) << c.name;
    }
    EXPECT_EQ(get_me(h.ctx, caller).value().user.displayName, std::nullopt);
}

// Two funds values, each non-zero in only one field, must both block deletion, leave the account
// readable, and announce nothing.
TEST_F(AccountsTest, DeletionWaitsForAnEmptyWallet) {
    const auto session = h.register_user("alice");
    const auto caller = h.principal(session.tokens);
    for (const auto funds :
         {AccountFunds{.balance = 1, .held = 0}, AccountFunds{.balance = 0, .held = 250}}) {
        h.funds = funds;
        EXPECT_TRUE(fails_with(delete_me(h.ctx, caller), 409,
                               "Your account cannot be deleted while your wallet balance or held "
                               "funds are not zero"));
        EXPECT_TRUE(get_me(h.ctx, caller).ok());
    }
    EXPECT_TRUE(h.announced.empty());
    // Zero balance and zero held, the same as no_funds, so deletion may proceed.
    h.funds = {};
    const auto deleted = delete_me(h.ctx, caller);
    ASSERT_TRUE(deleted.ok()) << deleted.error().message;
    EXPECT_EQ(deleted.value().userId, caller.userId);
    // Announced once, after the commit; a second attempt finds no one to remove.
    EXPECT_TRUE(fails_with(delete_me(h.ctx, caller), 404, "User not found"));
    EXPECT_EQ(h.announced, std::vector<std::string>{"account_deleted " + caller.userId});
    // The old access and refresh tokens are both refused, showing the account's sessions went with
    // it.
    EXPECT_TRUE(fails_with(authenticate_token(h.ctx, session.tokens.token), 401, "Invalid token"));
    EXPECT_TRUE(fails_with(refresh_session(h.ctx, {session.tokens.refreshToken}), 401,
                           "Invalid refresh token"));
    EXPECT_TRUE(fails_with(h.sign_in("alice"), 401, "Incorrect email, username or password"));
    // The names are free again.
    EXPECT_TRUE(register_account(h.ctx, h.registration("alice")).ok());
}

// The flag starts false, and changing alice's leaves bob's untouched.
TEST_F(AccountsTest, MobileSecurityFlagIsStoredPerAccount) {
    const auto alice = h.principal(h.register_user("alice").tokens);
    const auto bob = h.principal(h.register_user("bob").tokens);
    EXPECT_FALSE(get_mobile_security(h.ctx, alice).value().biometricEnabled);
    EXPECT_TRUE(
        update_mobile_security(h.ctx, alice, {.biometricEnabled = true}).value().biometricEnabled);
    EXPECT_TRUE(get_mobile_security(h.ctx, alice).value().biometricEnabled);
    EXPECT_FALSE(get_mobile_security(h.ctx, bob).value().biometricEnabled);
    ASSERT_TRUE(update_mobile_security(h.ctx, alice, {.biometricEnabled = false}).ok());
    EXPECT_FALSE(get_mobile_security(h.ctx, alice).value().biometricEnabled);
}

}  // namespace
}  // namespace zelta::auth
