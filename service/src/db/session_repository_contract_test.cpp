/*
 * Checks, once for each store backend that store_backends() yields, that the SessionRepository
 * behaves as its interface promises: lookups by exact hash within one token kind, Conflict on
 * colliding or dangling writes, rotation that succeeds once, revocation of a whole session family,
 * purging of expired rows, and transactions that keep all of their writes or none. The fixture
 * builds on StoreContractTest, which provides store(), and inserts users u1 and u2 before each
 * test. Helpers open sessions and issue tokens, and each helper fails the test if its write fails.
 * Every check reads back through access() and refresh(), so all assertions see the store's stored
 * state rather than the values that were written.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/session_repository.h"
#include "db/store_backends.h"
#include "db/user_repository.h"

namespace zelta::db {
namespace {

// Times are plain millisecond counts, so an expectation such as expiresAt == at(600) holds only if
// the backend returns exactly the time it was given.
TimePoint at(std::int64_t ms) { return contract_time(ms); }

// A hash with the given first and last bytes and zeros between them, so that two hashes may
// differ only after a zero byte.
TokenHash hash(unsigned char first, unsigned char last) {
    // Value-initialised to all zeros so only the two ends are set; hash(0, 1) and hash(0, 2) share
    // their first 31 bytes and differ only in the last one.
    TokenHash bytes{};
    bytes.front() = first;
    bytes.back() = last;
    return bytes;
}

// Users "u1" and "u2", and helpers to open sessions and issue tokens in them.
class SessionRepositoryContract : public StoreContractTest {
protected:
    void SetUp() override {
        StoreContractTest::SetUp();
        // If the base setup failed or skipped the test, no users are inserted into a store it did
        // not leave ready.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // An ASSERT inside add_user returns only from add_user, so SetUp continues after a failed
        // insert; the test is still marked failed.
        for (const std::string id : {"u1", "u2"}) {
            add_user(id);
        }
    }

    SessionRepository& sessions() { return store().sessions(); }

    void add_user(const std::string& id) {
        // The email and username are both derived from the id, so u1 and u2 never collide on
        // either; the password hash is never checked by these tests.
        auto inserted = store().users().insert({.id = id,
                                                .email = id + "@example.com",
                                                .username = id,
                                                .passwordHash = "x",
                                                .createdAt = at(0)});
        // gtest evaluates the streamed message only when the assertion fails, so error() is read
        // only on a failed result.
        ASSERT_TRUE(inserted.ok()) << inserted.error().detail;
    }

    void open(const std::string& sessionId, const std::string& userId) {
        // Every session is created at time 0; any error, including Conflict, fails the test.
        auto created =
            sessions().create_session({.id = sessionId, .userId = userId, .createdAt = at(0)});
        ASSERT_TRUE(created.ok()) << created.error().detail;
    }

    // The default expiry of 1,000,000 ms lies past every cut-off used below (the largest is
    // at(100)), so such tokens survive any purge that runs here.
    void issue_access(const TokenHash& token, const std::string& sessionId,
                      std::int64_t expiresMs = 1'000'000) {
        auto added = sessions().add_access_token(
            {.hash = token, .sessionId = sessionId, .issuedAt = at(0), .expiresAt = at(expiresMs)});
        ASSERT_TRUE(added.ok()) << added.error().detail;
    }

    void issue_refresh(const TokenHash& token, const std::string& sessionId,
                       std::int64_t expiresMs = 1'000'000) {
        auto added = sessions().add_refresh_token(
            {.hash = token, .sessionId = sessionId, .issuedAt = at(0), .expiresAt = at(expiresMs)});
        ASSERT_TRUE(added.ok()) << added.error().detail;
    }

    // EXPECT rather than ASSERT because the helper returns a value; a store error is reported as a
    // failure and then reads as nullopt, so it shows up as "not found" in later checks.
    std::optional<AccessTokenRecord> access(const TokenHash& token) {
        auto found = sessions().find_access_token(token);
        EXPECT_TRUE(found.ok()) << found.error().detail;
        return found.ok() ? found.value() : std::nullopt;
    }

    std::optional<RefreshTokenRecord> refresh(const TokenHash& token) {
        auto found = sessions().find_refresh_token(token);
        EXPECT_TRUE(found.ok()) << found.error().detail;
        return found.ok() ? found.value() : std::nullopt;
    }
};

struct LookupCase {
    const char* name;
    TokenHash hash;
    // Each case states which session, if any, each kind of lookup should report.
    std::optional<std::string> accessSession;   // nullopt: no access token has this hash
    std::optional<std::string> refreshSession;  // nullopt: no refresh token has this hash
};

TEST_P(SessionRepositoryContract, TokensAreFoundByTheirExactHashInTheirOwnKind) {
    open("s1", "u1");
    open("s2", "u2");
    // The expiries 500 to 900 all differ, so the later check on expiresAt shows which record a
    // lookup actually returned.
    issue_access(hash(0, 1), "s1", 500);
    issue_access(hash(0, 2), "s2", 600);
    issue_access(hash(0xff, 0xff), "s1", 700);
    issue_refresh(hash(0, 3), "s1", 800);
    issue_refresh(hash(0x80, 0), "s2", 900);

    // The last two hashes were never issued: all zeros, and hash(1, 1), which shares its final
    // byte with hash(0, 1) but differs in its first.
    const LookupCase cases[] = {
        {"access token", hash(0, 1), "s1", std::nullopt},
        {"access token differing only after zero bytes", hash(0, 2), "s2", std::nullopt},
        {"access token of high bytes", hash(0xff, 0xff), "s1", std::nullopt},
        {"refresh token", hash(0, 3), std::nullopt, "s1"},
        {"refresh token ending in a zero byte", hash(0x80, 0), std::nullopt, "s2"},
        {"all zeros", hash(0, 0), std::nullopt, std::nullopt},
        {"one byte off", hash(1, 1), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = access(c.hash);
        // Mapping each result to its session id makes nullopt equal nullopt, so a hash absent from
        // a kind must come back empty from that kind's find.
        EXPECT_EQ(a ? std::optional(a->sessionId) : std::nullopt, c.accessSession);
        const auto r = refresh(c.hash);
        EXPECT_EQ(r ? std::optional(r->sessionId) : std::nullopt, c.refreshSession);
    }

    const auto a = access(hash(0, 2));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->userId, "u2");
    // add_user sets no role, so this checks the role a new user gets by default in the store.
    EXPECT_EQ(a->role, "user");
    EXPECT_EQ(a->expiresAt, at(600));
    EXPECT_FALSE(a->sessionRevoked);

    const auto r = refresh(hash(0, 3));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->userId, "u1");
    EXPECT_EQ(r->expiresAt, at(800));
    // A freshly issued refresh token carries no rotation time and no revocation.
    EXPECT_EQ(r->rotatedAt, std::nullopt);
    EXPECT_FALSE(r->sessionRevoked);
}

struct RefusedWriteCase {
    const char* name;
    // Each lambda receives the repository and captures nothing, so all cases run against the
    // fixture's one store.
    std::function<Result<void>(SessionRepository&)> write;
};

TEST_P(SessionRepositoryContract, WritesThatCollideOrNameNothingAreConflicts) {
    open("s1", "u1");
    issue_access(hash(0, 1), "s1");
    issue_refresh(hash(0, 2), "s1");

    // Half of the cases reuse an existing session id or token hash; the other half name a user or
    // session that does not exist. All of them must report ErrorCode::Conflict specifically.
    const RefusedWriteCase cases[] = {
        {"session id in use",
         [](SessionRepository& r) {
             return r.create_session({.id = "s1", .userId = "u2", .createdAt = at(1)});
         }},
        {"session of an unknown user",
         [](SessionRepository& r) {
             return r.create_session({.id = "s9", .userId = "nobody", .createdAt = at(1)});
         }},
        {"access hash in use",
         [](SessionRepository& r) {
             return r.add_access_token(
                 {.hash = hash(0, 1), .sessionId = "s1", .issuedAt = at(1), .expiresAt = at(2)});
         }},
        {"refresh hash in use",
         [](SessionRepository& r) {
             return r.add_refresh_token(
                 {.hash = hash(0, 2), .sessionId = "s1", .issuedAt = at(1), .expiresAt = at(2)});
         }},
        {"access token of an unknown session",
         [](SessionRepository& r) {
             return r.add_access_token(
                 {.hash = hash(0, 5), .sessionId = "nope", .issuedAt = at(1), .expiresAt = at(2)});
         }},
        {"refresh token of an unknown session",
         [](SessionRepository& r) {
             return r.add_refresh_token(
                 {.hash = hash(0, 6), .sessionId = "nope", .issuedAt = at(1), .expiresAt = at(2)});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = c.write(sessions());
        // ASSERT stops at the first write that was accepted, because error() has no meaning for a
        // successful result.
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().code, ErrorCode::Conflict) << written.error().detail;
    }
    // The originals are as they were and nothing else was stored.
    EXPECT_EQ(access(hash(0, 1))->userId, "u1");
    // The expiry is still 1,000,000, not the at(2) of the refused duplicate, so the refused write
    // did not overwrite the original.
    EXPECT_EQ(access(hash(0, 1))->expiresAt, at(1'000'000));
    EXPECT_EQ(refresh(hash(0, 2))->userId, "u1");
    EXPECT_EQ(access(hash(0, 5)), std::nullopt);
    EXPECT_EQ(refresh(hash(0, 6)), std::nullopt);
}

TEST_P(SessionRepositoryContract, AnAccessHashMayAlsoBeARefreshHash) {
    // The two kinds are separate: one hash in each names its own token.
    open("s1", "u1");
    open("s2", "u2");
    // The same hash is used for an access token in s1 and a refresh token in s2, and both inserts
    // must succeed.
    issue_access(hash(7, 7), "s1", 100);
    issue_refresh(hash(7, 7), "s2", 200);
    EXPECT_EQ(access(hash(7, 7))->sessionId, "s1");
    EXPECT_EQ(refresh(hash(7, 7))->sessionId, "s2");
}

TEST_P(SessionRepositoryContract, ARefreshTokenIsRotatedExactlyOnce) {
    open("s1", "u1");
    issue_access(hash(0, 1), "s1");
    issue_refresh(hash(0, 2), "s1");
    issue_refresh(hash(0, 3), "s1");

    // The first mark returns true and a repeat returns false; per the interface, this is how only
    // one of two racing exchanges of a token can win.
    const auto first = sessions().mark_refresh_rotated(hash(0, 2), at(50));
    ASSERT_TRUE(first.ok()) << first.error().detail;
    EXPECT_TRUE(first.value());
    const auto second = sessions().mark_refresh_rotated(hash(0, 2), at(60));
    ASSERT_TRUE(second.ok()) << second.error().detail;
    EXPECT_FALSE(second.value());
    // A hash that names no refresh token returns false rather than an error.
    EXPECT_FALSE(sessions().mark_refresh_rotated(hash(0, 9), at(60)).value());
    // An access token's hash is no refresh token.
    EXPECT_FALSE(sessions().mark_refresh_rotated(hash(0, 1), at(60)).value());

    const auto rotated = refresh(hash(0, 2));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->rotatedAt, at(50));  // the losing exchange did not move it
    EXPECT_FALSE(rotated->sessionRevoked);
    // Rotating hash(0, 2) leaves hash(0, 3) of the same session untouched: rotation is per token,
    // and it neither revokes the session nor its access token.
    EXPECT_EQ(refresh(hash(0, 3))->rotatedAt, std::nullopt);
    EXPECT_FALSE(access(hash(0, 1))->sessionRevoked);
    EXPECT_EQ(refresh(hash(0, 9)), std::nullopt);  // marking did not create it
}

TEST_P(SessionRepositoryContract, RevokingASessionRevokesItsWholeFamilyAndNothingElse) {
    open("s1", "u1");
    open("s2", "u1");
    open("s3", "u2");
    issue_access(hash(1, 1), "s1");
    issue_refresh(hash(1, 2), "s1");
    issue_refresh(hash(1, 3), "s1");
    issue_access(hash(2, 1), "s2");
    issue_refresh(hash(2, 2), "s2");
    issue_access(hash(3, 1), "s3");
    ASSERT_TRUE(sessions().mark_refresh_rotated(hash(1, 2), at(5)).value());

    // The reason and time are passed in, but this test reads back only the revoked flag.
    ASSERT_TRUE(sessions().revoke_session("s1", "signed out", at(10)).ok());
    // Revoking again, or a session that does not exist, is no error.
    ASSERT_TRUE(sessions().revoke_session("s1", "again", at(20)).ok());
    ASSERT_TRUE(sessions().revoke_session("nope", "signed out", at(20)).ok());
    // Nor is an id that is another's followed by a NUL byte; it names no session.
    ASSERT_TRUE(sessions().revoke_session(std::string("s2\0", 3), "signed out", at(20)).ok());

    const struct {
        const char* name;
        TokenHash hash;
        bool isAccess;
        bool revoked;
    } cases[] = {
        {"access token of the session", hash(1, 1), true, true},
        {"rotated refresh token of the session", hash(1, 2), false, true},
        {"live refresh token of the session", hash(1, 3), false, true},
        {"access token of the user's other session", hash(2, 1), true, false},
        {"refresh token of the user's other session", hash(2, 2), false, false},
        {"another user's token", hash(3, 1), true, false},
    };
    // Both a rotated and a live refresh token of s1 must show revoked, while s2 of the same user
    // and s3 of u2 must not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.isAccess) {
            const auto found = access(c.hash);
            ASSERT_TRUE(found);  // revoked tokens are still found, marked as such
            EXPECT_EQ(found->sessionRevoked, c.revoked);
        } else {
            const auto found = refresh(c.hash);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->sessionRevoked, c.revoked);
        }
    }
    // A revocation at time 10 leaves the rotation time of 5 as it was.
    EXPECT_EQ(refresh(hash(1, 2))->rotatedAt, at(5));
}

TEST_P(SessionRepositoryContract, PurgeDropsExpiredTokensAndSessionsLeftWithoutARefreshToken) {
    // Access tokens expiring before 50 and refresh tokens expiring before 100 are gone; the
    // cut-offs themselves are still alive.
    open("live", "u1");
    issue_access(hash(1, 1), "live", 49);
    issue_access(hash(1, 2), "live", 50);
    issue_refresh(hash(1, 3), "live", 99);
    issue_refresh(hash(1, 4), "live", 100);

    // Every refresh token expired: the session goes, and with it its still valid access token.
    open("lapsed", "u1");
    issue_access(hash(2, 1), "lapsed", 5'000);
    issue_refresh(hash(2, 2), "lapsed", 10);

    // A rotated refresh token that has not expired still holds its session.
    open("rotated", "u2");
    issue_access(hash(3, 1), "rotated", 5'000);
    issue_refresh(hash(3, 2), "rotated", 5'000);
    ASSERT_TRUE(sessions().mark_refresh_rotated(hash(3, 2), at(20)).value());

    // A session that never had a refresh token goes too.
    open("access-only", "u2");
    issue_access(hash(4, 1), "access-only", 5'000);

    // With accessCutoff 50 and now 100: an access token expiring at 49 goes and one at 50 stays; a
    // refresh token at 99 goes and one at 100 stays. "lapsed" loses its only refresh token (at
    // 10), so the session and its access token (at 5,000) go with it. "rotated" keeps its refresh
    // token (at 5,000), rotated or not.
    const auto purged = sessions().purge_expired(at(50), at(100));
    ASSERT_TRUE(purged.ok()) << purged.error().detail;

    const struct {
        const char* name;
        TokenHash hash;
        bool isAccess;
        bool kept;
    } cases[] = {
        {"access token expired before the cut-off", hash(1, 1), true, false},
        {"access token expiring at the cut-off", hash(1, 2), true, true},
        {"refresh token expired before now", hash(1, 3), false, false},
        {"refresh token expiring now", hash(1, 4), false, true},
        {"valid access token of a lapsed session", hash(2, 1), true, false},
        {"expired refresh token of a lapsed session", hash(2, 2), false, false},
        {"access token of a session held by a rotated token", hash(3, 1), true, true},
        {"rotated refresh token not yet expired", hash(3, 2), false, true},
        {"access token of a session without refresh tokens", hash(4, 1), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A token that was kept must still be findable, and a purged one must be gone from its
        // kind.
        const bool found = c.isAccess ? access(c.hash).has_value() : refresh(c.hash).has_value();
        EXPECT_EQ(found, c.kept);
    }

    // The purged sessions' ids are free again; the kept ones are still taken.
    EXPECT_TRUE(
        sessions().create_session({.id = "lapsed", .userId = "u1", .createdAt = at(1)}).ok());
    // Recreating "access-only" shows that a session that never had a refresh token is deleted
    // outright, not only emptied.
    EXPECT_TRUE(
        sessions().create_session({.id = "access-only", .userId = "u1", .createdAt = at(1)}).ok());
    // Both "live" and "rotated" still exist, so reusing their ids is refused.
    EXPECT_FALSE(
        sessions().create_session({.id = "live", .userId = "u1", .createdAt = at(1)}).ok());
    EXPECT_FALSE(
        sessions().create_session({.id = "rotated", .userId = "u1", .createdAt = at(1)}).ok());
}

// A transaction's writes across both repositories: all of them stay after a commit and none
// after the transaction is dropped uncommitted.
struct TransactionCase {
    const char* name;
    // Both transaction modes are covered, each once dropped and once committed.
    TxMode mode;
    bool commit;
};

TEST_P(SessionRepositoryContract, ATransactionKeepsAllOrNothing) {
    const TransactionCase cases[] = {
        {"deferred, dropped", TxMode::Deferred, false},
        {"immediate, dropped", TxMode::Immediate, false},
        {"deferred, committed", TxMode::Deferred, true},
        {"immediate, committed", TxMode::Immediate, true},
    };
    // n starts at 10 and is raised before use, so the cases use 11 to 14. Every case thus gets its
    // own user, session and hashes, and committed rows never collide with a later case; unsigned
    // char fits hash()'s byte arguments.
    unsigned char n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const std::string userId = "t" + std::to_string(n);
        const std::string sessionId = "ts" + std::to_string(n);
        {
            // The writes below go through store() and sessions(), not through tx, so this relies
            // on the store routing them into the open transaction; leaving the block without
            // commit() drops it.
            auto tx = store().begin(c.mode);
            ASSERT_TRUE(tx.ok()) << tx.error().detail;
            add_user(userId);
            ASSERT_TRUE(
                store().users().update_profile(userId, {.displayName = "in tx"}, at(5)).value());
            // Changes to rows that existed before the transaction are undone too.
            ASSERT_TRUE(store().users().set_presence("u1", "online", at(n), n).value());
            // The session, both tokens and the rotation all belong to the same transaction as the
            // user insert.
            open(sessionId, userId);
            issue_access(hash(n, 1), sessionId);
            issue_refresh(hash(n, 2), sessionId);
            ASSERT_TRUE(sessions().mark_refresh_rotated(hash(n, 2), at(6)).value());
            // Inside the transaction its own writes are visible.
            EXPECT_EQ(access(hash(n, 1))->userId, userId);
            // email_taken must see the uncommitted user from inside the transaction.
            EXPECT_TRUE(store().users().email_taken(userId + "@example.com").value());
            if (c.commit) {
                const auto committed = tx.value()->commit();
                ASSERT_TRUE(committed.ok()) << committed.error().detail;
            }
        }
        // These reads run after the block has closed, outside any transaction.
        const auto user = store().users().find_by_id(userId);
        ASSERT_TRUE(user.ok()) << user.error().detail;
        const auto u1 = store().users().find_by_id("u1").value();
        if (c.commit) {
            ASSERT_TRUE(user.value());
            EXPECT_EQ(user.value()->displayName, "in tx");
            // The committed presence change to u1 is visible here, with lastSeen set to at(n).
            EXPECT_EQ(u1->status, "online");
            EXPECT_EQ(u1->lastSeen, at(n));
            EXPECT_EQ(access(hash(n, 1))->sessionId, sessionId);
            ASSERT_TRUE(refresh(hash(n, 2)));
            EXPECT_EQ(refresh(hash(n, 2))->rotatedAt, at(6));
            // Reset for the next row.
            ASSERT_TRUE(store().users().set_everyone_offline().ok());
        } else {
            EXPECT_FALSE(user.value());
            // The dropped cases come before the committed ones, so u1 has had no committed
            // presence change yet and lastSeen is still unset.
            EXPECT_EQ(u1->status, "offline");
            EXPECT_EQ(u1->lastSeen, std::nullopt);
            EXPECT_FALSE(store().users().email_taken(userId + "@example.com").value());
            EXPECT_FALSE(store().users().username_taken(userId).value());
            EXPECT_EQ(access(hash(n, 1)), std::nullopt);
            EXPECT_EQ(refresh(hash(n, 2)), std::nullopt);
            // Nothing was left behind to collide with the same writes outside a transaction.
            add_user(userId);
            // Reissuing the same user, session and hashes outside a transaction succeeds only if
            // the rollback removed every unique key; the fresh refresh token also comes back
            // unrotated.
            open(sessionId, userId);
            issue_access(hash(n, 1), sessionId);
            issue_refresh(hash(n, 2), sessionId);
            EXPECT_EQ(refresh(hash(n, 2))->rotatedAt, std::nullopt);
        }
    }
}

TEST_P(SessionRepositoryContract, ADroppedTransactionUndoesARemovalWithItsCascade) {
    open("s1", "u1");
    issue_access(hash(0, 1), "s1");
    issue_refresh(hash(0, 2), "s1");
    {
        auto tx = store().begin(TxMode::Immediate);
        ASSERT_TRUE(tx.ok()) << tx.error().detail;
        ASSERT_TRUE(store().users().remove("u1").value());
        // s1 is already gone with its user, and revoking a session that does not exist is no
        // error.
        ASSERT_TRUE(sessions().revoke_session("s1", "gone", at(3)).ok());
        EXPECT_EQ(access(hash(0, 1)), std::nullopt);
    }
    // After the drop, the user, both tokens and their unrevoked state are all back.
    ASSERT_TRUE(store().users().find_by_id("u1").value());
    const auto a = access(hash(0, 1));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->userId, "u1");
    EXPECT_FALSE(a->sessionRevoked);
    ASSERT_TRUE(refresh(hash(0, 2)));
    EXPECT_FALSE(refresh(hash(0, 2))->sessionRevoked);

    // The store takes a new transaction after the dropped one, and a committed removal holds.
    auto tx = store().begin(TxMode::Immediate);
    ASSERT_TRUE(tx.ok()) << tx.error().detail;
    ASSERT_TRUE(store().users().remove("u1").value());
    // Once committed, the cascade holds: the user and both of its tokens are gone.
    ASSERT_TRUE(tx.value()->commit().ok());
    EXPECT_FALSE(store().users().find_by_id("u1").value());
    EXPECT_EQ(access(hash(0, 1)), std::nullopt);
    EXPECT_EQ(refresh(hash(0, 2)), std::nullopt);
}

// Each TEST_P runs once for every backend in store_backends(), named by printing the parameter.
INSTANTIATE_TEST_SUITE_P(Store, SessionRepositoryContract, testing::ValuesIn(store_backends()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace zelta::db
