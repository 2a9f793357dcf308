/*
 * Builds a full auth context for handler tests. AuthHarness owns an in-memory SQLite store, a
 * manual clock, minimum-cost password hashing and the standard throttle, and wires them into ctx
 * along with event callbacks that log into announced. Tests drive the handlers through
 * register_user, sign_in and principal, which fail the test through gtest expectations when a step
 * does not succeed. fails_with checks a failed Result against an HTTP status and exact message
 * text.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/random.h"
#include "db/connection.h"
#include "db/sqlite_store.h"
#include "handlers/auth/accounts.h"
#include "handlers/auth/auth_context.h"
#include "handlers/auth/sessions.h"

namespace zelta::auth::testing {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void, and this one runs inside a constructor's initializer list; the failure detail goes into
// the test output.
inline db::SqliteStore& checked(Result<std::unique_ptr<db::SqliteStore>>& opened) {
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().detail);
    return *opened.value();
}

// A complete AuthContext over an in-memory database, a manual clock and the cheapest password
// hashing, with the standard throttle. `funds` is what the wallet lookup answers.
class AuthHarness {
public:
    static constexpr const char* kAddress = "192.0.2.10";

    // opened_ is declared before store, so it is initialised first and store can bind to the
    // object it holds; reordering those two members would bind store to a result that is not yet
    // opened.
    AuthHarness() : opened_(db::SqliteStore::open_in_memory()), store(checked(opened_)) {}

    RegisterRequest registration(std::string username) const {
        return RegisterRequest{.email = username + "@example.com",
                               .username = username,
                               .password = "correct horse",
                               .displayName = std::nullopt,
                               .tosAccepted = true,
                               .clientAddress = kAddress};
    }

    // Registers `username` (e-mail "<username>@example.com", password "correct horse").
    SessionReply register_user(const std::string& username) {
        auto reply = register_account(ctx, registration(username));
        EXPECT_TRUE(reply.ok()) << (reply.ok() ? "" : reply.error().message);
        return std::move(reply).value();
    }

    // Every sign-in comes from kAddress unless another address is passed, so failed sign-ins
    // within one test add up in the throttle's per-address count.
    Result<SessionReply> sign_in(std::string login, std::string password = "correct horse",
                                 std::string address = kAddress) {
        return auth::login(ctx, {.login = std::move(login),
                                 .password = std::move(password),
                                 .clientAddress = std::move(address)});
    }

    // Passes the bare access token straight to authenticate_token, skipping the parsing of an
    // Authorization header.
    Principal principal(const TokenPair& tokens) {
        auto caller = authenticate_token(ctx, tokens.token);
        EXPECT_TRUE(caller.ok()) << (caller.ok() ? "" : caller.error().message);
        return std::move(caller).value();
    }

private:
    // Announcements made while a transaction is still open are marked, so tests can check that
    // handlers announce only after committing.
    void note(std::string announcement) {
        if (store.connection().in_transaction()) {
            announcement += " before commit";
        }
        announced.push_back(std::move(announcement));
    }

    Result<std::unique_ptr<db::SqliteStore>> opened_;

public:
    db::SqliteStore& store;
    // A fixed starting instant, so token expiry and throttle windows do not depend on the wall
    // clock.
    ManualClock clock{from_unix_ms(1'700'000'000'000)};
    SodiumRandom random;
    PasswordHasher passwords{PasswordHashLimits::minimum()};
    LoginThrottle throttle{LoginThrottle::standard()};
    AuthConfig config;
    AccountFunds funds;
    // What the handlers announced, in order: "session_revoked <user> <session>" or
    // "account_deleted <user>", marked " before commit" when announced inside a transaction.
    std::vector<std::string> announced;
    // The lambdas capture this, so a copy of the harness would still report into the original;
    // announced is declared first, so the vector exists before any callback can run.
    AuthEvents events{
        .session_revoked =
            [this](std::string_view userId, std::string_view sessionId) {
                note("session_revoked " + std::string(userId) + " " + std::string(sessionId));
            },
        .account_deleted =
            [this](std::string_view userId) { note("account_deleted " + std::string(userId)); },
    };
    // ctx is declared last, so every member it refers to is already constructed. The wallet lookup
    // returns funds as it stands at each call, so a test can set funds before the call it should
    // affect.
    AuthContext ctx{store,    clock,
                    random,   passwords,
                    throttle, config,
                    events,   [this](std::string_view) -> Result<AccountFunds> { return funds; }};
};

// Checks that `result` failed with this status and exact text.
template <typename T>
::testing::AssertionResult fails_with(const Result<T>& result, int status, std::string_view text) {
    if (result.ok()) {
        return ::testing::AssertionFailure() << "succeeded; expected " << status << " " << text;
    }
    const Error& error = result.error();
    // The error code is mapped to a status through http_status, and the message must match byte
    // for byte.
    if (http_status(error.code) != status || error.message != text) {
        return ::testing::AssertionFailure()
               << "failed with " << http_status(error.code) << " \"" << error.message
               << "\"; expected " << status << " \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zelta::auth::testing
